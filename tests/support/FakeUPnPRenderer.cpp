/*
 * Imitates a UPnP renderer by interpreting what the fake HTTP server receives. The server hands
 * each request to answer(), which looks for a prepared reply first and falls back to the
 * description or to RenderingControl. The control actions read and write the same volume and mute
 * state that the test sets and inspects directly. The request list belongs to the HTTP server;
 * here it is only wrapped so that a SOAP action and its arguments can be read from it.
 */
#include "support/FakeUPnPRenderer.h"

#include <algorithm>

namespace halvorane::test {

namespace {

const QByteArray serviceType = "urn:schemas-upnp-org:service:RenderingControl:1";

// A plain text search, not an XML parser: the start tag must appear exactly as "<name>", without
// prefix or attributes, and entities stay undecoded. In "<DesiredVolume>35</DesiredVolume>" the
// start is 0, the open tag has 15 characters and the end tag begins at 17, so mid(15, 2) gives
// "35".
std::optional<QString> elementText(const QString &name, const QString &text) {
    const QString open = u'<' + name + u'>';
    const qsizetype start = text.indexOf(open);
    const qsizetype end = text.indexOf(QStringLiteral("</") + name + u'>', start);
    // A missing start tag is rejected here whatever the second search found from position -1.
    if (start < 0 || end < 0)
        return std::nullopt;
    return text.mid(start + open.size(), end - start - open.size());
}

} // namespace

// The header value is usually quoted, as in
// "urn:schemas-upnp-org:service:RenderingControl:1#SetVolume" with its quotes; the part after the
// hash then still ends in a quote, which is cut off.
QString FakeUPnPRenderer::Request::action() const {
    const QByteArray soapAction = headers.value("soapaction");
    const qsizetype hash = soapAction.indexOf('#');
    if (hash < 0)
        return {};
    QByteArray name = soapAction.mid(hash + 1);
    if (name.endsWith('"'))
        name.chop(1);
    return QString::fromUtf8(name);
}

std::optional<QString> FakeUPnPRenderer::Request::argument(const QString &name) const {
    return elementText(name, QString::fromUtf8(body));
}

FakeUPnPRenderer::FakeUPnPRenderer(QObject *parent) : FakeUPnPRenderer(QHostAddress::LocalHost, 0, parent) {}

FakeUPnPRenderer::FakeUPnPRenderer(const QHostAddress &address, quint16 port, QObject *parent)
    : QObject(parent), m_http(address, port, nullptr) {
    connect(&m_http, &FakeHTTPServer::requestReceived, this,
            [this](const FakeHTTPServer::Request &request) { emit requestReceived(Request{request}); });
    // The handler's return value is what the client receives, so every reply goes through
    // answer().
    m_http.setHandler([this](const FakeHTTPServer::Request &request) { return answer(Request{request}); });
}

FakeUPnPRenderer::~FakeUPnPRenderer() = default;

void FakeUPnPRenderer::scriptReply(const QString &action, Reply reply) { m_scripted[action].append(std::move(reply)); }

void FakeUPnPRenderer::setStandingReply(const QString &action, std::optional<Reply> reply) {
    if (reply)
        m_standing.insert(action, *reply);
    else
        m_standing.remove(action);
}

QList<FakeUPnPRenderer::Request> FakeUPnPRenderer::requests() const {
    QList<Request> requests;
    for (const FakeHTTPServer::Request &request : m_http.requests())
        requests.append(Request{request});
    return requests;
}

// The name must match exactly, and an empty one counts the requests that carry no action, such as
// fetches of the description.
int FakeUPnPRenderer::count(const QString &action) const {
    const QList<Request> all = requests();
    return static_cast<int>(
        std::count_if(all.cbegin(), all.cend(), [&](const Request &request) { return request.action() == action; }));
}

// The results are inserted as they are, so they must already be well-formed XML; left empty, they
// give the bare response that the Set actions send.
QByteArray FakeUPnPRenderer::soapResponse(const QString &action, const QString &results) {
    return (QStringLiteral("<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                           "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><u:") +
            action + QStringLiteral("Response xmlns:u=\"") + QString::fromLatin1(serviceType) + QStringLiteral("\">") +
            results + QStringLiteral("</u:") + action + QStringLiteral("Response></s:Body></s:Envelope>"))
        .toUtf8();
}

// The description is filled in last, so a "%1" inside it is not replaced by the error code. It is
// not escaped either, so markup characters in it become part of the XML.
QByteArray FakeUPnPRenderer::soapFault(int errorCode, const QString &description) {
    return (QStringLiteral("<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                           "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><s:Fault>"
                           "<faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring><detail>"
                           "<UPnPError xmlns=\"urn:schemas-upnp-org:control-1-0\"><errorCode>%1</errorCode>"
                           "<errorDescription>%2</errorDescription></UPnPError></detail></s:Fault></s:Body>"
                           "</s:Envelope>")
                .arg(errorCode)
                .arg(description))
        .toUtf8();
}

QByteArray FakeUPnPRenderer::defaultDescription() {
    return QByteArrayLiteral(
        "<?xml version=\"1.0\"?>\n<root xmlns=\"urn:schemas-upnp-org:device-1-0\">\n"
        "<specVersion><major>1</major><minor>0</minor></specVersion>\n<device>\n"
        "<deviceType>urn:schemas-upnp-org:device:MediaRenderer:1</deviceType>\n"
        "<friendlyName>[TV] Living Room</friendlyName>\n<manufacturer>Loopback Electronics</manufacturer>\n"
        "<modelName>LR-1</modelName>\n<UDN>uuid:0f0e0d0c-0000-1000-8000-00000000cafe</UDN>\n<serviceList>\n"
        "<service><serviceType>urn:schemas-upnp-org:service:RenderingControl:1</serviceType>"
        "<serviceId>urn:upnp-org:serviceId:RenderingControl</serviceId>"
        "<controlURL>/upnp/control/RenderingControl1</controlURL></service>\n"
        "</serviceList>\n</device>\n</root>\n");
}

// The order sets the precedence: a streamed description, then a queued reply, then a standing one,
// then the built-in behaviour. A request without an action looks up the empty string, so a reply
// scripted under that name also applies to a description fetch.
FakeUPnPRenderer::Reply FakeUPnPRenderer::answer(const Request &request) {
    if (m_streamed && request.method == "GET" && request.path == descriptionPath)
        return Reply::streamed(*m_streamed, "text/xml");
    const QString action = request.action();
    // A used-up queue stays in the hash as an empty list, so finding the key is not enough before
    // taking its first reply.
    if (auto scripted = m_scripted.find(action); scripted != m_scripted.end() && !scripted->isEmpty())
        return scripted->takeFirst();
    if (auto standing = m_standing.constFind(action); standing != m_standing.cend())
        return *standing;
    if (request.method == "GET" && request.path == descriptionPath)
        return {200, m_description};
    if (request.method == "POST" && request.path == controlPath)
        return renderingControlAnswer(request);
    return {404, QByteArrayLiteral("not found"), "text/plain"};
}

FakeUPnPRenderer::Reply FakeUPnPRenderer::renderingControlAnswer(const Request &request) {
    const QString action = request.action();
    if (action == u"GetVolume") {
        // With a reported volume of 20, a SetVolume of 35 changes volume() to 35 while GetVolume
        // goes on answering 20.
        const qint64 level = m_reportedVolume.value_or(m_volume);
        return {200, soapResponse(action, QStringLiteral("<CurrentVolume>%1</CurrentVolume>").arg(level))};
    }
    if (action == u"GetMute")
        return {200, soapResponse(action, QStringLiteral("<CurrentMute>%1</CurrentMute>").arg(m_muted ? 1 : 0))};
    if (action == u"SetVolume") {
        bool ok = false;
        // A missing argument becomes an empty string, which fails to parse just as "abc" does, and
        // both end in fault 402 with the volume unchanged. The number is not clamped, so volume()
        // shows exactly what the client sent.
        const qint64 level = request.argument(QStringLiteral("DesiredVolume")).value_or(QString()).toLongLong(&ok);
        if (!ok)
            return {500, soapFault(402, QStringLiteral("Invalid Args"))};
        m_volume = level;
        return {200, soapResponse(action)};
    }
    if (action == u"SetMute") {
        m_muted = request.argument(QStringLiteral("DesiredMute")) == u"1";
        return {200, soapResponse(action)};
    }
    // Faults travel with HTTP status 500, as SOAP over HTTP prescribes, so a client has to read
    // the body to learn the UPnP error code.
    return {500, soapFault(401, QStringLiteral("Invalid Action"))};
}

} // namespace halvorane::test
