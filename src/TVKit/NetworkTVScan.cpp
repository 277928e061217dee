/*
 * Runs the network survey as a chain: scan groups the search answers by address into Host records,
 * fetches their descriptions side by side, lets isTVLikeAnswer judge each host and has probeHost
 * examine the TV-like ones, one after another. The order matters, since the judgement reads the
 * description and the web server probes read the list of open ports. The fetching and probing
 * helpers turn an Error into an absent value or a text, so one silent device does not end the
 * scan. Host's text methods format whatever was found, using the same port tables that steer the
 * probing.
 */
#include "TVKit/NetworkTVScan.h"

#include "TVKit/DriverProbes.h"
#include "TVKit/NetworkLog.h"
#include "TVKit/PeerText.h"
#include "TVKit/PortProbe.h"
#include "TVKit/SSDPSearch.h"
#include "TVKit/TVDrivers.h"
#include "TVKit/TVHTTPSession.h"
#include "TVKit/UPnP/UPnPRenderingControl.h"
#include "TVKit/UPnP/UPnPTV.h"

#include <algorithm>

namespace halvorane::NetworkTVScan {

namespace {

using namespace std::chrono_literals;

// Kept in lower case, because containsTVWord compares case-sensitively and its callers lower the
// text first.
const QStringList tvWords{QStringLiteral("mediarenderer"), QStringLiteral("dial-multiscreen"),
                          QStringLiteral("lge-com"),       QStringLiteral("roku"),
                          QStringLiteral("sony"),          QStringLiteral("samsung"),
                          QStringLiteral("panasonic"),     QStringLiteral("philips"),
                          QStringLiteral("hisense"),       QStringLiteral("vidaa"),
                          QStringLiteral("tcl"),           QStringLiteral("vizio")};
// Stops before the version number, so it fits every version of the service.
const QString renderingControlPrefix = QStringLiteral("urn:schemas-upnp-org:service:RenderingControl:");
const QString emDash = QStringLiteral(" \u2014 ");
constexpr quint16 webServerPorts[] = {80, 8080};
// The known ports of makers no family drives; each family's own come from its registry entry.
const QMap<quint16, QString> portsWithoutDriver{
    {1925, QStringLiteral("Philips JointSPACE (older models, HTTP)")},
    {1926, QStringLiteral("Philips JointSPACE (Android models, HTTPS, needs pairing)")},
    {5555, QStringLiteral("Android debugging over the network (ADB): keys, volume and inputs can be sent")},
    {7345, QStringLiteral("Vizio SmartCast")},
    {8008, QStringLiteral("Google Cast")},
    {9000, QStringLiteral("Vizio SmartCast (older models) or another service")},
    {36669, QStringLiteral("Hisense VIDAA remote (MQTT)")},
    {55000, QStringLiteral("Panasonic Viera")},
};

bool containsTVWord(const QString &text) {
    return std::any_of(tvWords.cbegin(), tvWords.cend(), [&](const QString &word) { return text.contains(word); });
}

// Folds the answers into one Host per address. A device usually answers several times, once per
// target, so each further answer only adds what the host still lacks.
QList<Host> groupAdvertisementsByHost(const QList<SSDPSearch::Advertisement> &advertisements) {
    QList<Host> hosts;
    for (const SSDPSearch::Advertisement &advertisement : advertisements) {
        auto host =
            std::find_if(hosts.begin(), hosts.end(), [&](const Host &h) { return h.address == advertisement.host; });
        if (host == hosts.end()) {
            hosts.append(Host{advertisement.host, {}, {}, {}, {}, false, {}, {}, {}, {}});
            // Appending may move the list's storage, which makes the old iterator invalid, so it
            // is taken anew.
            host = hosts.end() - 1;
        }
        // The first SERVER header of a host stays; later ones are ignored.
        const auto server = advertisement.headers.constFind(QStringLiteral("SERVER"));
        if (!host->server && server != advertisement.headers.cend())
            host->server = peerText(*server);
        const QString st = peerText(advertisement.headers.value(QStringLiteral("ST")));
        // A missing ST and an empty one both read as an empty string, so presence is asked
        // separately; otherwise an answer without ST would add an empty target.
        const bool hasST = advertisement.headers.contains(QStringLiteral("ST"));
        if (hasST && !st.startsWith(QLatin1String("uuid:")) && !host->targets.contains(st))
            host->targets.append(st);
        // The first usable location is kept until an answer for a MediaRenderer brings its own,
        // which replaces it. With locations A (root device), B (MediaRenderer) and C (another
        // service), B remains.
        if (const auto location = SSDPSearch::httpLocation(advertisement.host, advertisement.headers))
            if (!host->location || st.contains(QLatin1String("MediaRenderer")))
                host->location = *location;
    }
    return hosts;
}

// Takes the URL by value, since the task outlives the call that starts it. A failed fetch ends as
// no description, so it cannot break off the fetches of the other hosts.
QCoro::Task<std::optional<UPnPDeviceDescription>> fetchOptionalDescription(QUrl url) {
    std::optional<UPnPDeviceDescription> description;
    try {
        description = co_await fetchDeviceDescription(url);
    } catch (const Error &) {
    }
    co_return description;
}

// All fetches start at once; each result goes back to its host by index.
// All descriptions are fetched at the same time.
QCoro::Task<QList<Host>> withDescriptions(QList<Host> hosts) {
    // Hosts without a location get no entry, so positions here differ from those in hosts: when
    // only hosts 0 and 2 have one, the second entry carries index 2.
    std::vector<std::pair<qsizetype, QCoro::Task<std::optional<UPnPDeviceDescription>>>> fetches;
    for (qsizetype i = 0; i < hosts.size(); ++i)
        if (hosts[i].location)
            fetches.emplace_back(i, fetchOptionalDescription(*hosts[i].location));
    // Waiting in list order costs no extra time, because the tasks are already running; the whole
    // loop lasts about as long as the slowest fetch.
    for (auto &[index, fetch] : fetches)
        hosts[index].description = co_await fetch;
    co_return hosts;
}

// Answers nothing when the description offers no usable volume control, and a text once a reading
// was tried, whether it worked or failed. The report words the two cases differently.
QCoro::Task<std::optional<QString>> probeDLNAVolume(Host host) {
    if (!host.description)
        co_return std::nullopt;
    const auto controlURL = host.description->controlURLForService(renderingControlPrefix);
    if (!controlURL)
        co_return std::nullopt;
    // The fallback port is that of the description's own URL: 49152 for a location on port 49152,
    // and 80 when the location names no port.
    const int defaultPort = host.location ? host.location->port(80) : 80;
    const auto control = controlPathFromURL(*controlURL, defaultPort);
    if (!control)
        co_return std::nullopt;
    // Only port and path come from the device's description; the address stays the one that
    // answered the search.
    UPnPRenderingControl rendering(host.address, control->port, control->path);
    QString result;
    try {
        const qint64 level = co_await rendering.readVolume();
        result = QStringLiteral("reads ") + QString::number(level);
    } catch (const Error &error) {
        result = QStringLiteral("reading failed (") + error.message() + QLatin1Char(')');
    }
    co_return result;
}

// Answers the cleaned Server header. A failed request, a reply without a status and a reply
// without the header all give nothing.
QCoro::Task<std::optional<QString>> probeWebServer(QString address, quint16 port) {
    // Strict parsing makes an address that does not form a proper URL invalid instead of having it
    // repaired, and the check below then skips the request.
    const QUrl url(QStringLiteral("http://") + address + QLatin1Char(':') + QString::number(port) + QLatin1Char('/'),
                   QUrl::StrictMode);
    if (!url.isValid())
        co_return std::nullopt;
    try {
        const TVHTTPSession::Reply reply = co_await TVHTTPSession::shared().get(url, 2s);
        if (reply.status && reply.server)
            co_return peerText(QString::fromUtf8(*reply.server));
    } catch (const Error &) {
    }
    co_return std::nullopt;
}

// Works on its own copy of the host and returns it filled in. The port probe comes first because
// the web server loop depends on its result.
QCoro::Task<Host> probeHost(Host host, DriverProbes *probes) {
    host.openPorts = co_await PortProbe::openPorts(host.address, probedTVPorts());
    if (host.mentionsSony())
        host.sonyREST = co_await TVDrivers::of(TVDriverKind::sony).surveyREST(host.address, probes);
    host.dlnaVolume = co_await probeDLNAVolume(host);
    // A closed port is skipped, which saves a request that could only fail.
    for (quint16 port : webServerPorts) {
        if (!host.openPorts.contains(port))
            continue;
        const std::optional<QString> server = co_await probeWebServer(host.address, port);
        host.webServers.insert(port, server.value_or(QStringLiteral("no Server header")));
    }
    co_return host;
}

} // namespace

const QMap<quint16, QString> &knownTVPorts() {
    static const QMap<quint16, QString> ports = [] {
        // The drivers' ports are inserted over this base, so where both name a port, the driver's
        // meaning wins.
        QMap<quint16, QString> known = portsWithoutDriver;
        for (const TVDriverKind kind : TVDrivers::allKinds())
            for (const SurveyPort &port : TVDrivers::of(kind).surveyPorts)
                known.insert(port.port, QString(port.meaning));
        return known;
    }();
    return ports;
}

const QList<quint16> &probedTVPorts() {
    static const QList<quint16> ports = [] {
        QList<quint16> all = knownTVPorts().keys();
        all << 80 << 8080;
        // The map's keys come in ascending order, but 80 and 8080 were appended behind them, after
        // 55000 for instance, so the list must be sorted again.
        std::sort(all.begin(), all.end());
        return all;
    }();
    return ports;
}

// Tries the search answer first and the description only when that does not decide. A target such
// as "urn:schemas-upnp-org:device:MediaRenderer:1" matches "mediarenderer" once lowered. The
// blanks between the joined parts keep two neighbours from forming a word together.
bool Host::isTVLikeAnswer() const {
    if (containsTVWord((QStringList{server.value_or(QString())} + targets).join(QLatin1Char(' ')).toLower()))
        return true;
    if (!description)
        return false;
    for (const auto &service : description->services)
        if (service.serviceType.contains(QLatin1String("RenderingControl")) ||
            service.serviceType.contains(QLatin1String("AVTransport")))
            return true;
    const QString names = QStringList{description->friendlyName, description->manufacturer, description->modelName}
                              .join(QLatin1Char(' '))
                              .toLower();
    // The short "tv" is looked for only in the description's names, not in the header or targets.
    // It matches anywhere in a name, so "Living Room TV" counts.
    return containsTVWord(names) || names.contains(QLatin1String("tv"));
}

// Decides whether probeHost runs the REST survey. It reads the maker from the description, if
// there is one, besides the header and targets.
bool Host::mentionsSony() const {
    const QString manufacturer = description ? description->manufacturer : QString();
    return (QStringList{server.value_or(QString()), manufacturer} + targets)
        .join(QLatin1Char(' '))
        .toLower()
        .contains(QLatin1String("sony"));
}

QStringList Host::serviceNames() const {
    QStringList entries = targets;
    if (description)
        for (const auto &service : description->services)
            entries.append(service.serviceType);
    QStringList names;
    for (const QString &entry : entries) {
        if (entry == QLatin1String("upnp:rootdevice"))
            continue;
        const QStringList pieces = entry.split(QLatin1Char(':'), Qt::SkipEmptyParts);
        // Shortens a URN to its next-to-last piece: "urn:schemas-upnp-org:service:AVTransport:1"
        // has five pieces and gives "AVTransport". Anything else, or a URN with fewer than four
        // pieces, stays whole.
        const QString name =
            peerText(pieces.size() >= 4 && pieces.first() == QLatin1String("urn") ? pieces[pieces.size() - 2] : entry);
        // A service often appears both as a target and in the description, and versions 1 and 2
        // shorten to the same name, so repeats are dropped here.
        if (!names.contains(name))
            names.append(name);
    }
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) { return a < b; });
    return names;
}

namespace {
// The address, and the description's names when there is one.
QString headLine(const Host &host) {
    if (!host.description)
        return host.address;
    return host.address + emDash + host.description->friendlyName + QStringLiteral(", ") +
           host.description->manufacturer + QLatin1Char(' ') + host.description->modelName;
}
} // namespace

QString Host::title() const {
    QString text = headLine(*this);
    if (server)
        text += QStringLiteral(" (server: ") + *server + QLatin1Char(')');
    return text;
}

QStringList Host::reportLines() const {
    QStringList lines{headLine(*this)};
    if (server)
        lines.append(QStringLiteral("  Server: ") + *server);
    if (const QStringList names = serviceNames(); !names.isEmpty())
        lines.append(QStringLiteral("  Services: ") + names.join(QStringLiteral(", ")));
    // A location without a description means that the fetch failed. The URL came from the device,
    // so it is cleaned before it enters the report.
    if (!description && location)
        lines.append(QStringLiteral("  Description unreadable: ") + peerText(location->toString()));
    if (sonyREST)
        lines.append(QStringLiteral("  Sony REST: ") + *sonyREST);
    QStringList ports;
    for (quint16 port : openPorts)
        ports.append(QString::number(port));
    lines.append(QStringLiteral("  Open ports: ") +
                 (ports.isEmpty() ? QStringLiteral("none") : ports.join(QStringLiteral(", "))));
    lines.append(QStringLiteral("  Control:"));
    lines.append(QStringLiteral("    Volume over DLNA: ") + dlnaVolume.value_or(QStringLiteral("no volume control")));
    // An open port without a known meaning appears only in the "Open ports" line above.
    for (quint16 port : openPorts)
        if (knownTVPorts().contains(port))
            lines.append(QStringLiteral("    ") + QString::number(port) + QStringLiteral(": ") +
                         knownTVPorts().value(port));
    for (quint16 port : webServerPorts)
        if (webServers.contains(port))
            lines.append(QStringLiteral("    Web server on ") + QString::number(port) + QStringLiteral(": ") +
                         webServers.value(port));
    return lines;
}

QCoro::Task<QList<Host>> scan(DriverProbes *probes) {
    const QList<SSDPSearch::Advertisement> advertisements =
        co_await SSDPSearch::advertisements(QStringLiteral("ssdp:all"), 2, 3s);
    QList<Host> hosts = co_await withDescriptions(groupAdvertisementsByHost(advertisements));
    QStringList tvLike;
    // The reference into hosts stays valid across the wait, because the list belongs to this
    // coroutine and is not resized in the loop.
    for (Host &host : hosts) {
        host.isTVLike = host.isTVLikeAnswer();
        // Hosts that do not look like TVs stay in the result, unprobed, with empty ports and
        // absent probe values.
        if (!host.isTVLike)
            continue;
        host = co_await probeHost(host, probes);
        tvLike.append(host.address);
    }
    networkLog().info(QStringLiteral("Network scan: ") + QString::number(advertisements.size()) +
                      QStringLiteral(" answers, ") + QString::number(hosts.size()) + QStringLiteral(" hosts, ") +
                      QString::number(tvLike.size()) + QStringLiteral(" TV-like ") + tvLike.join(QStringLiteral(", ")));
    co_return hosts;
}

QCoro::Task<QList<Host>> scan() { co_return co_await scan(&DriverProbes::shared()); }

} // namespace halvorane::NetworkTVScan
