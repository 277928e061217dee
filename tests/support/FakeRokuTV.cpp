/*
 * Turns HTTP requests into TV replies built from state the test may change between requests. The
 * server hands a request to answer, which tries a scripted reply, then the refusal, then the key,
 * launch and query paths, and ends in a 404. The device and app documents are built when they are
 * served, so a changed name or list shows in the next query.
 */
#include "support/FakeRokuTV.h"

namespace halvorane::test {

namespace {

FakeHTTPServer::Reply ok(QByteArray body = {}) { return FakeHTTPServer::Reply{200, std::move(body)}; }

} // namespace

FakeRokuTV::FakeRokuTV(const QString &host, QObject *parent)
    : QObject(parent), m_server(QHostAddress(host), 8060, nullptr) {
    m_server.setHandler([this](const FakeHTTPServer::Request &request) { return answer(request); });
}

// The key count stays, so failingKey still counts the presses from before this call.
void FakeRokuTV::clear() {
    m_keys.clear();
    m_launches.clear();
    m_server.clearRequests();
}

QByteArray FakeRokuTV::deviceInfo() const {
    return ("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<device-info>\n"
            "\t<udn>29380000-0800-1025-80a4-d83134f1e5b2</udn>\n\t<serial-number>" +
            serial.toUtf8() +
            "</serial-number>\n\t<device-id>S00000000000</device-id>\n"
            "\t<vendor-name>TCL</vendor-name>\n\t<model-name>55S425</model-name>\n"
            "\t<model-number>7105X</model-number>\n\t<friendly-device-name>" +
            name.toUtf8() + "</friendly-device-name>\n\t<is-tv>" + (isTV ? "true" : "false") +
            "</is-tv>\n\t<power-mode>PowerOn</power-mode>\n</device-info>\n");
}

QByteArray FakeRokuTV::appsList() const {
    QByteArray list = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<apps>\n";
    // An id such as tvinput.hdmi1 gets the type tvin, while 12 gets appl.
    for (const auto &[id, title] : apps)
        list += "\t<app id=\"" + id.toUtf8() + "\" type=\"" + (id.startsWith("tvinput.") ? "tvin" : "appl") +
                "\" version=\"1.0.0\">" + title.toUtf8() + "</app>\n";
    return list + "</apps>\n";
}

FakeHTTPServer::Reply FakeRokuTV::answer(const FakeHTTPServer::Request &request) {
    // Comes first, so a scripted path still answers while refusesControl is set.
    if (const auto scripted = m_scripted.constFind(request.path); scripted != m_scripted.cend())
        return *scripted;
    if (refusesControl)
        return FakeHTTPServer::Reply{403, "ECP command not allowed"};
    const QString path = QString::fromUtf8(request.path);
    if (request.method == "POST" && path.startsWith(u"/keypress/")) {
        // Counted before the comparison, so a failingKey of 0 matches no press. With 2, the second
        // press gets the 500 and is neither recorded nor signalled.
        if (++m_keyCount == failingKey)
            return FakeHTTPServer::Reply{500, {}};
        // The prefix is 10 characters long, so /keypress/Select leaves Select.
        m_keys.append(path.mid(10));
        emit keyPressed(m_keys.last());
        return ok();
    }
    if (request.method == "POST" && path.startsWith(u"/launch/")) {
        m_launches.append(path.mid(8));
        return ok();
    }
    if (request.method == "GET" && path == u"/query/device-info")
        return ok(deviceInfo());
    if (request.method == "GET" && path == u"/query/apps")
        return ok(appsList());
    if (request.method == "GET" && path == u"/query/active-app") {
        QByteArray body = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<active-app>\n";
        // With no active app the element stays but carries no id.
        body += activeApp ? "\t<app id=\"" + activeApp->toUtf8() + "\" type=\"tvin\">Input</app>\n"
                          : QByteArray("\t<app>Roku</app>\n");
        return ok(body + "</active-app>\n");
    }
    return FakeHTTPServer::Reply{404, {}};
}

} // namespace halvorane::test
