/*
 * Assembles a plain-text report as a list of lines, joined once at the end. The part about the
 * computer and the chosen TV is read from the services first; then two network scans run side by
 * side, and their results are added in a fixed order whichever finishes first. The log's latest
 * error lines come last, passed through a filter that blanks out keys and tokens. The scans, the
 * clock and the log file can be supplied by the caller, with the system's own used where they are
 * left empty.
 */
#include "AppShell/CompatibilityReport.h"

#include "AppShell/AppServices.h"
#include "CoreKit/FileLogSink.h"
#include "CoreKit/LogChannel.h"
#include "CoreKit/LogTimestamp.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QSysInfo>

namespace halvorane {

using namespace std::chrono_literals;

namespace {

constexpr auto bonjourScanTime = 3000ms;
constexpr qsizetype recentErrorCount = 10;
const QString noneFound = QStringLiteral("None found.");

QString yesNo(bool yes) { return yes ? QStringLiteral("yes") : QStringLiteral("no"); }

// Unlike CECSupport::countsAsPresent(), which treats an unreadable count as present, the report
// keeps the three cases apart: no value gives "unknown", 0 gives "no", 2 gives "yes".
QString hdmiCECAnswer(const std::optional<int> &count) {
    if (!count)
        return QStringLiteral("unknown");
    return *count < 1 ? QStringLiteral("no") : QStringLiteral("yes");
}

QString volumeControlState(const TVStore &store) {
    // Asked before the record, so a device that doesn't control the volume is reported as such
    // even if a record exists.
    if (store.managesVolume() == false)
        return QStringLiteral("this device doesn't control the TV's volume");
    const std::optional<TVStore::VolumeRecord> record = store.volumeRecord();
    if (!record)
        return QStringLiteral("not tried yet (change the volume once, then create the report again)");
    switch (*record) {
    case TVStore::VolumeRecord::works: return QStringLiteral("the volume can be changed");
    case TVStore::VolumeRecord::ignored: return QStringLiteral("the TV accepts it but its volume doesn't change");
    case TVStore::VolumeRecord::failed: return QStringLiteral("changing the volume fails");
    }
    // Reached only by a value outside the cases above.
    return {};
}

// The lines of a section: an empty line, its header, its lines.
QStringList section(const QString &header, const QStringList &lines) {
    // One line of content therefore becomes three entries: an empty one, the "## " header and the
    // line.
    return QStringList{QString(), QStringLiteral("## ") + header} + lines;
}

QList<NetworkTVScan::Host> hostsWhere(const QList<NetworkTVScan::Host> &hosts, bool tvLike) {
    QList<NetworkTVScan::Host> kept;
    for (const NetworkTVScan::Host &host : hosts)
        if (host.isTVLike == tvLike)
            kept.append(host);
    return kept;
}

QStringList tvSection(const QList<NetworkTVScan::Host> &tvs) {
    if (tvs.isEmpty())
        return section(QStringLiteral("TVs on the network"), {noneFound});
    QStringList lines;
    for (const NetworkTVScan::Host &host : tvs) {
        // Separates hosts without a blank line before the first: two hosts of three lines each
        // give seven lines.
        if (!lines.isEmpty())
            lines.append(QString());
        lines += host.reportLines();
    }
    return section(QStringLiteral("TVs on the network"), lines);
}

QStringList bonjourSection(const QList<BonjourScan::Service> &services) {
    const QStringList lines = services.isEmpty() ? QStringList{noneFound} : BonjourScan::report(services);
    return section(QStringLiteral("Bonjour (AirPlay, Google Cast, Android TV)"), lines);
}

// Left out entirely when there is no such host.
QStringList otherHostsSection(const QList<NetworkTVScan::Host> &others) {
    if (others.isEmpty())
        return {};
    QStringList lines;
    for (const NetworkTVScan::Host &host : others)
        lines.append(host.title());
    return section(QStringLiteral("Other devices on the network"), lines);
}

QStringList recentErrorsSection(const QStringList &lines) {
    return lines.isEmpty() ? QStringList() : section(QStringLiteral("Recent errors"), lines);
}

QString doneLine(qsizetype tvLike, qsizetype others) {
    return QStringLiteral("Compatibility report: done, %1 TV-like and %2 other hosts").arg(tvLike).arg(others);
}

QCoro::Task<QList<BonjourScan::Service>> systemBonjourScan(std::chrono::milliseconds duration) {
    return BonjourScan::run(duration);
}

// Fills only what is empty, so the report can use the scans, the clock and the log without testing
// them. An empty operatingSystem is left as it is, since thisMacReportLines() handles it.
CompatibilityReportSources filledIn(CompatibilityReportSources sources) {
    if (!sources.scanNetwork)
        sources.scanNetwork = [] { return NetworkTVScan::scan(); };
    if (!sources.scanBonjour)
        sources.scanBonjour = systemBonjourScan;
    if (!sources.logFile)
        sources.logFile = &FileLogSink::shared();
    if (!sources.now)
        sources.now = [] { return QDateTime::currentDateTime(); };
    return sources;
}

QStringList reportHead(AppServices &services, const CompatibilityReportSources &sources) {
    QStringList lines{services.environment.appName + QStringLiteral(" compatibility report"),
                      QStringLiteral("Created: ") + LogTimestamp::string(sources.now())};
    lines += section(QStringLiteral("This Computer"), thisMacReportLines(services, sources));
    lines += section(QStringLiteral("Selected TV"), selectedTVReportLines(services.tvStore()));
    return lines;
}

} // namespace

QCoro::Task<QString> buildCompatibilityReport(AppServices *services, CompatibilityReportSources sources) {
    // Held in the coroutine's own frame, so the sources stay valid across both awaits.
    const CompatibilityReportSources used = filledIn(std::move(sources));
    LogChannel::ui().info(QStringLiteral("Compatibility report: started"));
    // The services are read here and not again after the first co_await. The pointer must not be
    // null, but the rest of the report doesn't use it.
    QStringList lines = reportHead(*services, used);
    // The Bonjour scan runs beside the network scan; its result is taken once that has returned.
    QCoro::Task<QList<BonjourScan::Service>> bonjour = used.scanBonjour(bonjourScanTime);
    const QList<NetworkTVScan::Host> hosts = co_await used.scanNetwork();
    const QList<NetworkTVScan::Host> tvs = hostsWhere(hosts, true);
    lines += tvSection(tvs);
    // QCoro tasks start when they are called, so this scan's 3000 ms began before the network scan
    // was awaited. If that one took 5 seconds, nothing is left to wait for here; if it took 1,
    // about 2 remain.
    const QList<BonjourScan::Service> found = co_await std::move(bonjour);
    lines += bonjourSection(found);
    const QList<NetworkTVScan::Host> others = hostsWhere(hosts, false);
    lines += otherHostsSection(others);
    // Read after both scans, so that errors logged while they ran can appear.
    lines += recentErrorsSection(recentErrorLines(*used.logFile));
    LogChannel::ui().info(doneLine(tvs.size(), others.size()));
    const QString report = lines.join(QLatin1Char('\n'));
    co_return report;
}

QStringList thisMacReportLines(AppServices &services, const CompatibilityReportSources &sources) {
    const AppEnvironment &environment = services.environment;
    // Without a date for the executable the line ends in "built ?" and is not dropped.
    const QString built =
        environment.executableDate ? LogTimestamp::string(*environment.executableDate) : QStringLiteral("?");
    const QString system = sources.operatingSystem.isEmpty() ? operatingSystemVersionString() : sources.operatingSystem;
    const AudioOutput &audio = services.audioOutput();
    return {
        QStringLiteral("App: ") + environment.version + QStringLiteral(" (") + environment.build +
            QStringLiteral("), ") + EditionInfo::rawValue(environment.edition) + QStringLiteral(", built ") + built,
        QStringLiteral("Computer: ") + macModelIdentifier(sources.machineModelFile) + QStringLiteral(", ") + system,
        QStringLiteral("HDMI-CEC: ") + hdmiCECAnswer(services.cec().hardwareCount()),
        QStringLiteral("Sound output: ") + audio.deviceName() + QStringLiteral(" (") + audio.transport() +
            QStringLiteral("), system volume control: ") + yesNo(audio.hasVolumeControl()),
        QStringLiteral("Volume keys go to: ") + VolumeKeyRouteInfo::text(services.keyRouter().route()),
    };
}

QString macModelIdentifier(const QString &modelFile) {
    QFile file(modelFile);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    // The file may hold a zero-terminated string, so the text is cut at the first zero byte and
    // then trimmed: the bytes of "abc", a newline and a zero come out as "abc". The read is capped
    // at 4096 bytes. A file that is missing, empty or blank gives "?", so the report's line is
    // never left with a gap.
    QByteArray bytes = file.read(4096);
    if (const qsizetype zero = bytes.indexOf('\0'); zero >= 0)
        bytes.truncate(zero);
    const QString model = QString::fromUtf8(bytes).trimmed();
    return model.isEmpty() ? QStringLiteral("?") : model;
}

QString operatingSystemVersionString() {
    return QSysInfo::prettyProductName() + QStringLiteral(", ") + QSysInfo::kernelType() + QLatin1Char(' ') +
           QSysInfo::kernelVersion();
}

QStringList selectedTVReportLines(const TVStore &store) {
    const std::optional<TVIdentity> &tv = store.selected();
    if (!tv)
        return {QStringLiteral("None. Choose your TV in setup first.")};
    QStringList lines{
        tv->tvDisplayName() + QStringLiteral(" — ") + tv->manufacturer + QLatin1Char(' ') + tv->modelName +
            QStringLiteral(", ") + tv->host,
        QStringLiteral("Driver: ") + TVDriverKindInfo::driverDisplayName(tv->driver),
        QStringLiteral("Volume control: ") + volumeControlState(store),
    };
    // Independent of the refusal test below, so both lines can appear.
    if (store.status().kind() == TVStore::Status::Kind::unreachable)
        lines.append(QStringLiteral("Not reachable: ") + store.status().failure());
    if (store.isRefused())
        lines.append(QStringLiteral("Refused: the TV answers but rejects commands"));
    return lines;
}

QStringList recentErrorLines(FileLogSink &logFile) {
    // Writes out what the sink still holds before the file is read through a separate handle; the
    // latest errors could otherwise be absent.
    logFile.flush();
    QFile file(logFile.fileURL());
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("Log unreadable.")};
    const QByteArray bytes = file.readAll();
    // A decoder is used because QString::fromUtf8() replaces invalid bytes without reporting them.
    // hasError() is meaningful only after the conversion to QString on the next line. One bad
    // sequence, or a read error, gives up the whole log and not just the line it is in.
    QStringDecoder decode(QStringDecoder::Utf8);
    const QString text = decode(bytes);
    if (file.error() != QFileDevice::NoError || decode.hasError())
        return {QStringLiteral("Log unreadable.")};
    QStringList errors;
    for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (line.contains(QLatin1String("[ERROR]")))
            errors.append(line);
    QStringList recent;
    // Keeps the newest ten in file order: with 14 errors it starts at index 4, and with 6 the
    // difference is -4, which qMax raises to 0 so that all six stay. Redaction runs on the kept
    // lines only.
    for (const QString &line : errors.mid(qMax<qsizetype>(0, errors.size() - recentErrorCount)))
        recent.append(redactedLogLine(line));
    return recent;
}

// Applies three patterns in turn, for name=value, quoted JSON pairs and the X-Auth-PSK header.
// Each captures the name and its punctuation as group 1 and puts them back, so the line still
// shows which value was there. The patterns are static, so they are compiled once.
QString redactedLogLine(QString line) {
    static const QString hidden = QStringLiteral("<redacted>");
    // A secret's name: a token, a key (client-key, clientKey, key) or a pre-shared key.
    static const QString name = QStringLiteral("[\\w-]*(?:token|key|psk)");
    // The value ends at white space, a quote or a separator; a colon that ends it is punctuation.
    static const QRegularExpression assigned(
        QStringLiteral("\\b(%1=)[^\\s\"'&,;)]+?(?=:?(?:[\\s\"'&,;)]|$))").arg(name),
        QRegularExpression::CaseInsensitiveOption);
    // Turns "clientKey": "abc" into "clientKey": "<redacted>", keeping the spacing around the
    // colon. The value runs to the next quote and may be empty.
    static const QRegularExpression quoted(QStringLiteral("(\"%1\"\\s*:\\s*\")[^\"]*").arg(name),
                                           QRegularExpression::CaseInsensitiveOption);
    // Here the value has no quotes, so everything up to the next white space is replaced.
    static const QRegularExpression header(QStringLiteral("\\b(X-Auth-PSK\\s*:\\s*)\\S+"),
                                           QRegularExpression::CaseInsensitiveOption);
    // The value is matched lazily up to an optional colon followed by a separator or the line's
    // end. So "token=ab:cd: failed" becomes "token=<redacted>: failed": the colon inside the value
    // is hidden with it, while the one before the space stays.
    line.replace(assigned, QStringLiteral("\\1") + hidden);
    line.replace(quoted, QStringLiteral("\\1") + hidden);
    line.replace(header, QStringLiteral("\\1") + hidden);
    return line;
}

} // namespace halvorane
