/*
 * Asks a Roku for its device description and turns the XML texts it answers with into values.
 * fetchDeviceInfo runs the whole path: build the address, require the open port, send the GET,
 * check the status, parse. The parsers take plain text and do no I/O, so the remote can feed them
 * the answers of its own queries. Failures of the exchange are raised as errors, while a parser
 * that finds nothing returns none or an empty list.
 */
#include "TVKit/Roku/RokuECP.h"

#include "Platform/URLError.h"
#include "TVKit/PortProbe.h"
#include "TVKit/Roku/RokuError.h"
#include "TVKit/TVError.h"
#include "TVKit/TVURL.h"
#include "TVKit/UPnP/UPnPDeviceDescription.h"

#include <QRegularExpression>

namespace halvorane::RokuECP {

namespace {

const QString hdmiPrefix = QStringLiteral("tvinput.hdmi");

// The value of the first present element of the list.
std::optional<QString> firstValue(const QStringList &names, const QString &text) {
    // A present but empty element ends the search too. With an empty "serial-number", "device-id"
    // is not tried and parseDeviceInfo returns none.
    for (const QString &name : names)
        if (auto value = xmlElementValue(name, text))
            return value;
    return std::nullopt;
}

} // namespace

QUrl url(const QString &host, const QString &path) { return tvURL(QStringLiteral("http"), host, port, path); }

void checkResponse(const TVHTTPSession::Reply &reply) {
    // This test comes first, so a reply without a status never reaches the dereferences below.
    if (!reply.status || (*reply.status >= 200 && *reply.status <= 299))
        return;
    if (*reply.status == 401 || *reply.status == 403)
        raise(RokuError::controlDisabled);
    raise(URLError::badServerResponse);
}

std::optional<DeviceInfo> parseDeviceInfo(const QString &text) {
    const auto serial = firstValue({QStringLiteral("serial-number"), QStringLiteral("device-id")}, text);
    if (!serial || serial->isEmpty())
        return std::nullopt;
    DeviceInfo info;
    info.serial = *serial;
    info.name = firstValue({QStringLiteral("user-device-name"), QStringLiteral("friendly-device-name"),
                            QStringLiteral("model-name")},
                           text)
                    .value_or(QStringLiteral("Roku"));
    info.model = xmlElementValue(QStringLiteral("model-name"), text).value_or(QString());
    info.vendor = xmlElementValue(QStringLiteral("vendor-name"), text).value_or(QStringLiteral("Roku"));
    // A missing element is an empty optional, which compares unequal to the text, so such a device
    // counts as no TV.
    info.isTV = xmlElementValue(QStringLiteral("is-tv"), text) == QStringLiteral("true");
    return info;
}

QList<App> parseApps(const QString &text) {
    // The whitespace before "id" keeps an attribute that merely ends in those letters from
    // matching. An app without an id, or with an empty one, is left out; an empty name is kept.
    static const QRegularExpression element(QStringLiteral("<app[^>]*\\sid=\"([^\"]+)\"[^>]*>([^<]*)</app>"));
    QList<App> apps;
    for (const QRegularExpressionMatch &match : element.globalMatch(text))
        apps.append(App{match.captured(1), match.captured(2)});
    return apps;
}

std::optional<App> findApp(TVApp app, const QList<App> &apps) {
    QStringList names;
    for (const App &candidate : apps)
        names.append(candidate.name);
    // The result is an index into `names`, which was filled in the order of `apps`, so it picks
    // the matching app.
    const auto found = TVAppInfo::findAppName(app, names);
    return found ? std::optional(apps[*found]) : std::nullopt;
}

QList<HDMIInput> hdmiInputs(const QList<App> &apps) {
    static const QRegularExpression decimal(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]+")));
    QList<HDMIInput> inputs;
    for (const App &app : apps) {
        if (!app.id.startsWith(hdmiPrefix))
            continue;
        const QString rest = app.id.mid(hdmiPrefix.size());
        bool ok = false;
        const int number = rest.toInt(&ok);
        // toInt alone would also take a sign or surrounding spaces, and the pattern alone would
        // let through a number too large for int. "tvinput.hdmi2" leaves "2" and becomes
        // "InputHDMI2"; a bare "tvinput.hdmi" leaves nothing and is skipped.
        if (!decimal.match(rest).hasMatch() || !ok)
            continue;
        inputs.append(HDMIInput{QStringLiteral("InputHDMI") + QString::number(number), app.id, number, true});
    }
    return inputs;
}

// The host is taken by value because the coroutine still needs it after it has been suspended.
QCoro::Task<DeviceInfo> fetchDeviceInfo(QString host) {
    const QUrl address = url(host, QStringLiteral("/query/device-info"));
    if (!address.isValid())
        raise(URLError::badURL);
    co_await PortProbe::requireOpenPort(host, port);
    const TVHTTPSession::Reply reply = co_await TVHTTPSession::shared().get(address, requestTimeout);
    checkResponse(reply);
    const auto info = parseDeviceInfo(QString::fromUtf8(reply.body));
    if (!info)
        raise(TVError::noVolumeControl);
    co_return *info;
}

} // namespace halvorane::RokuECP
