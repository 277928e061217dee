/*
 * Runs one browser per row of a fixed type table for a set time, resolves each service that newly
 * appears and gathers the results in a map keyed by type and name. run() owns the instance and
 * drives it in order: start, sleep, stop, then copy the map's values out. report() is independent
 * of a run: it groups a list of services by name into lines of text, using the same table.
 */
#include "TVKit/BonjourScan.h"

#include "CoreKit/PreciseTimer.h"
#include "TVKit/NetworkLog.h"

#include <algorithm>

namespace halvorane {

namespace {

struct ScanType {
    const char *type;
    const char *label;
};
// The row order is also the order of the labels within a report line.
constexpr ScanType bonjourScanTypes[] = {
    {"_airplay._tcp", "AirPlay"},
    {"_googlecast._tcp", "Google Cast"},
    {"_androidtvremote2._tcp", "Android TV remote"},
};

const QStringList &reportedTXTKeys() {
    // The order here fixes the order of the values inside the parentheses, whatever order the TXT
    // record had.
    static const QStringList keys{QStringLiteral("manufacturer"), QStringLiteral("model"), QStringLiteral("md"),
                                  QStringLiteral("srcvers")};
    return keys;
}

QString txtKeyDisplayName(const QString &key) { return key == QLatin1String("md") ? QStringLiteral("model") : key; }

QMap<QString, QString> reportedDetails(const QMap<QString, QString> &txt) {
    QMap<QString, QString> details;
    for (auto entry = txt.cbegin(); entry != txt.cend(); ++entry)
        if (reportedTXTKeys().contains(entry.key()) && !entry.value().isEmpty())
            details.insert(entry.key(), entry.value());
    return details;
}

// With "manufacturer" = "Acme" and "md" = "T1", the label "Google Cast" gives "Google Cast
// (manufacturer: Acme, model: T1)"; with no details it gives the bare label.
QString part(const char *label, const BonjourScan::Service &service) {
    QStringList pairs;
    for (const QString &key : reportedTXTKeys())
        if (service.details.contains(key))
            pairs.append(txtKeyDisplayName(key) + QStringLiteral(": ") + service.details.value(key));
    const QString text = QString::fromLatin1(label);
    return pairs.isEmpty() ? text : text + QStringLiteral(" (") + pairs.join(QStringLiteral(", ")) + QLatin1Char(')');
}

} // namespace

QCoro::Task<QList<BonjourScan::Service>> BonjourScan::run(std::chrono::milliseconds duration, Bonjour *bonjour) {
    // The coroutine's frame owns the scan, so it lives across the sleep. The Bonjour object is
    // dereferenced here and used during the run: it must not be null and must outlive it.
    std::unique_ptr<BonjourScan> scan(new BonjourScan(*bonjour));
    scan->start();
    co_await PreciseTimer::sleepFor(duration);
    scan->stop();
    networkLog().info(QStringLiteral("Bonjour scan: ") + QString::number(scan->m_found.size()) +
                      QStringLiteral(" services"));
    co_return scan->m_found.values();
}

void BonjourScan::start() {
    for (const ScanType &row : bonjourScanTypes) {
        BonjourBrowserPtr browser = m_bonjour.browse(QString::fromLatin1(row.type));
        // The owning pointer moves into the vector below, but the browser it points to stays where
        // it is, so the slot can keep this raw pointer.
        const BonjourBrowser *watched = browser.get();
        connect(browser.get(), &BonjourBrowser::resultsChanged, this, [this, watched] { handleResults(*watched); });
        m_browsers.push_back(std::move(browser));
    }
}

void BonjourScan::stop() {
    for (auto &browser : m_browsers)
        browser->cancel();
    m_browsers.clear();
    for (auto &resolution : m_resolutions)
        resolution->cancel();
    m_resolutions.clear();
}

// The browser gives names; the TXT record comes with each service's resolution, made again when a
// service comes back, so the later values win. Entries are never removed during the run.
void BonjourScan::handleResults(const BonjourBrowser &browser) {
    const QString type = browser.type();
    QList<BonjourService> &seen = m_seen[type];
    // Stores the new result set and takes out the old one in one step. With the sets {A}, {} and
    // {A} in turn, A is missing from the previous set both times it appears, so it is resolved
    // twice.
    const QList<BonjourService> previous = std::exchange(seen, browser.results());
    for (const BonjourService &result : browser.results()) {
        if (previous.contains(result))
            continue;
        // A name without details goes in at once, so a service whose resolution never answers is
        // still listed. A returning service keeps its earlier details until the new answer.
        if (!m_found.contains(type + QLatin1Char('/') + result.name))
            record(result, type, {});
        BonjourResolutionPtr resolution = m_bonjour.resolve(result);
        // The service and its type are captured by value, because the answer can come after this
        // loop and its references are gone.
        connect(resolution.get(), &BonjourResolution::resolved, this,
                [this, result, type](const BonjourResolved &resolved) { record(result, type, resolved.txt); });
        // Kept until stop(), which cancels answered and unanswered resolutions alike.
        m_resolutions.push_back(std::move(resolution));
    }
}

void BonjourScan::record(const BonjourService &result, const QString &type, QMap<QString, QString> txt) {
    m_found.insert(type + QLatin1Char('/') + result.name, Service{result.name, type, reportedDetails(txt)});
}

QStringList BonjourScan::report(const QList<Service> &services) {
    QStringList names;
    for (const Service &service : services)
        if (!names.contains(service.name))
            names.append(service.name);
    // Compares code units without regard to locale, so "Z" sorts before "a".
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) { return a < b; });
    QStringList lines;
    for (const QString &name : names) {
        QStringList pieces;
        for (const ScanType &row : bonjourScanTypes) {
            // When several services share both name and type, the first in the list is the one
            // shown.
            const auto first = std::find_if(services.cbegin(), services.cend(), [&](const Service &service) {
                return service.name == name && service.type == QLatin1String(row.type);
            });
            if (first != services.cend())
                pieces.append(part(row.label, *first));
        }
        lines.append(name + QStringLiteral(": ") + pieces.join(QStringLiteral(", ")));
    }
    return lines;
}

} // namespace halvorane
