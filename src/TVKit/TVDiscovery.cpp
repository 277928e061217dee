/*
 * Finds TVs in two ways at once and offers them as one list. Bonjour browsers report services by
 * name, and each new one is resolved to find its host, while a single SSDP pass per start searches
 * for one TV family after another. Both fill their own device list and signal the change. Stopping
 * cancels the browsers, the resolutions and the pass but keeps the devices found so far. The pass
 * runs as a coroutine that may outlast this object, so it shares a cancel flag with it and checks
 * that the object still exists.
 */
#include "TVKit/TVDiscovery.h"

#include "CoreKit/DetachedTask.h"
#include "TVKit/DriverProbes.h"
#include "TVKit/HostText.h"
#include "TVKit/NetworkLog.h"
#include "TVKit/SSDPSearch.h"
#include "TVKit/TVDrivers.h"

#include <QPointer>
#include <QStringList>

namespace halvorane {

using namespace std::chrono_literals;

namespace {

QString serviceKey(const QString &type, const QString &name) { return type + QLatin1Char('/') + name; }

QString describe(const QString &name, const QString &type) {
    return name + QStringLiteral(" (") + type + QLatin1Char(')');
}

} // namespace

// Holds the host only for devices without a Bonjour name, so the id of a Bonjour device does not
// change when it is resolved. One name under two service types gives two ids.
QString TVDiscovery::Device::id() const {
    QStringList pieces;
    if (bonjourType)
        pieces.append(*bonjourType);
    pieces.append(bonjourName ? *bonjourName : host ? *host : name);
    return pieces.join(QLatin1Char('/'));
}

TVDiscovery::TVDiscovery(Bonjour &bonjour, QObject *parent) : TVDiscovery(bonjour, DriverProbes::shared(), parent) {}

TVDiscovery::TVDiscovery(Bonjour &bonjour, DriverProbes &probes, QObject *parent)
    : QObject(parent), m_bonjour(bonjour), m_probes(probes) {}

TVDiscovery::~TVDiscovery() {
    // The running pass shares ownership of the flag, so it can still read it after this object is
    // gone.
    if (m_ssdpPass)
        m_ssdpPass->cancelled = true;
}

void TVDiscovery::startDiscovery() {
    // Browsers are present from a start until the next stop, so a second start changes nothing.
    if (!m_browsers.empty())
        return;
    const QStringList types{QString::fromLatin1(airplayType), QString::fromLatin1(androidTVRemoteType)};
    for (const QString &type : types) {
        BonjourBrowserPtr browser = m_bonjour.browse(type);
        const BonjourBrowser *watched = browser.get();
        connect(browser.get(), &BonjourBrowser::stateChanged, this, [this, watched] { handleBrowserState(*watched); });
        connect(browser.get(), &BonjourBrowser::resultsChanged, this, [this, watched] { handleResults(*watched); });
        m_browsers.push_back(std::move(browser));
    }
    setIsRunning(true);
    networkLog().info(QStringLiteral("Bonjour browse started: ") + types.join(QStringLiteral(", ")));
    // A new flag for each start: a pass still winding down from before keeps its own cancelled one
    // and is not revived.
    m_ssdpPass = std::make_shared<SSDPPass>();
    startDetached(this, &TVDiscovery::runSSDPPass, m_ssdpPass);
}

void TVDiscovery::stopDiscovery() {
    // Disconnected first: the cancelled state a browser reports must not overwrite "Stopped".
    for (auto &browser : m_browsers) {
        browser->disconnect(this);
        browser->cancel();
    }
    m_browsers.clear();
    if (m_ssdpPass)
        m_ssdpPass->cancelled = true;
    m_ssdpPass.reset();
    for (auto &[key, resolver] : m_resolvers)
        resolver->cancel();
    m_resolvers.clear();
    setIsRunning(false);
    setStatus(stoppedStatus);
    setProblem(std::nullopt);
}

void TVDiscovery::handleBrowserState(const BonjourBrowser &browser) {
    const QString text = browser.stateText();
    setStatus(text);
    // A browser that waits, or fails while the daemon isn't running, points to the daemon. A
    // failure with the daemon running is shown as a local network problem, and any other state
    // clears the problem. Both browsers write the same status and problem, so the last report
    // wins.
    if (browser.state() == BonjourBrowserState::waiting ||
        (browser.state() == BonjourBrowserState::failed && m_bonjour.daemonState() != BonjourDaemonState::running))
        setProblem(noBonjourDaemonProblem);
    else if (browser.state() == BonjourBrowserState::failed)
        setProblem(localNetworkProblem);
    else
        setProblem(std::nullopt);
    networkLog().info(QStringLiteral("Bonjour browser state: ") + browser.type() + QLatin1Char(' ') + text);
}

// The browser holds its complete current list, so what is new is added and what is missing is
// removed.
void TVDiscovery::handleResults(const BonjourBrowser &browser) {
    const QString type = browser.type();
    QStringList seen;
    bool changed = false;
    for (const BonjourService &result : browser.results()) {
        seen.append(result.name);
        const bool listed = std::any_of(m_bonjourDevices.cbegin(), m_bonjourDevices.cend(), [&](const Device &device) {
            return device.name == result.name && device.bonjourType == type;
        });
        if (listed)
            continue;
        m_bonjourDevices.append(Device{result.name, std::nullopt, result.name, type});
        changed = true;
        networkLog().info(QStringLiteral("Bonjour found: ") + describe(result.name, type));
        // Started after the device was appended, because `handleResolved` looks for it in the list
        // to fill in the host.
        resolveBonjourService(result, type);
    }
    // Limited to this browser's type, since the other browser's devices are not in these results.
    // With `|=` the removal runs even if something was already added.
    changed |= m_bonjourDevices.removeIf(
                   [&](const Device &device) { return device.bonjourType == type && !seen.contains(device.name); }) > 0;
    if (changed)
        emit bonjourDevicesChanged();
}

void TVDiscovery::resolveBonjourService(const BonjourService &service, const QString &type) {
    const QString key = serviceKey(type, service.name);
    BonjourResolutionPtr resolution = m_bonjour.resolve(service);
    // Tells this resolution from a later one under the same key when its signal arrives.
    const BonjourResolution *own = resolution.get();
    connect(resolution.get(), &BonjourResolution::resolved, this,
            [this, key, own](const BonjourResolved &result) { handleResolved(key, own, result); });
    connect(resolution.get(), &BonjourResolution::failed, this,
            [this, key, own](const QString &error) { handleResolveFailed(key, own, error); });
    // A resolution still pending under the key (its service left and came back) is cancelled.
    if (auto earlier = m_resolvers.find(key); earlier != m_resolvers.end())
        earlier->second->cancel();
    m_resolvers[key] = std::move(resolution);
}

void TVDiscovery::handleResolved(const QString &key, const BonjourResolution *resolution,
                                 const BonjourResolved &result) {
    const auto entry = m_resolvers.find(key);
    // A signal from a resolution that was replaced or already dropped is ignored, so it can't set
    // an outdated host.
    if (entry == m_resolvers.end() || entry->second.get() != resolution)
        return;
    // Everything after the first "/" is the name, so a name may contain slashes itself:
    // "type/Den/TV" gives "Den/TV". This works because the type comes first in the key.
    const QString name = key.section(QLatin1Char('/'), 1);
    const QString type = key.section(QLatin1Char('/'), 0, 0);
    // Without an IPv4 address the device stays listed with no host, and the resolution ends all
    // the same.
    if (const auto host = ipv4Text(result.address)) {
        const auto device = std::find_if(m_bonjourDevices.begin(), m_bonjourDevices.end(), [&](const Device &listed) {
            return listed.name == name && listed.bonjourType == type;
        });
        // The service may have left the list while it was being resolved.
        if (device != m_bonjourDevices.end()) {
            device->host = *host;
            networkLog().info(QStringLiteral("Bonjour resolved: ") + describe(name, type) + QStringLiteral(" → ") +
                              *host);
            emit bonjourDevicesChanged();
        }
    }
    entry->second->cancel();
    m_resolvers.erase(entry);
}

void TVDiscovery::handleResolveFailed(const QString &key, const BonjourResolution *resolution, const QString &error) {
    const auto entry = m_resolvers.find(key);
    if (entry == m_resolvers.end() || entry->second.get() != resolution)
        return;
    // The device stays in the list without a host; only the resolution is dropped.
    networkLog().error(QStringLiteral("Bonjour resolve failed: ") +
                       describe(key.section(QLatin1Char('/'), 1), key.section(QLatin1Char('/'), 0, 0)) +
                       QStringLiteral(": ") + error);
    entry->second->cancel();
    m_resolvers.erase(entry);
}

// The pass ends early when its discovery is stopped or destroyed; it checks at fixed points only.
QCoro::Task<> TVDiscovery::runSSDPPass(std::shared_ptr<SSDPPass> pass) {
    QPointer<TVDiscovery> self(this);
    const QList<TVDriverKind> kinds = TVDrivers::allKinds();
    for (const TVDriverKind kind : kinds) {
        // Families without an examine function take no part in the SSDP pass.
        if (!TVDrivers::of(kind).ssdp.examine)
            continue;
        co_await findTVs(kind, pass);
        if (!self || pass->cancelled)
            break;
    }
    // Also sent when the pass was stopped early, as long as the discovery still exists.
    if (self)
        emit ssdpPassFinished();
}

QCoro::Task<> TVDiscovery::findTVs(TVDriverKind kind, std::shared_ptr<SSDPPass> pass) {
    QPointer<TVDiscovery> self(this);
    const SSDPDiscovery &search = TVDrivers::of(kind).ssdp;
    QList<SSDPSearch::Advertisement> found = co_await SSDPSearch::advertisements(QString(search.target), 1, 2s);
    if (search.replyFilter)
        found = search.replyFilter(found);
    for (const SSDPSearch::Advertisement &answer : found) {
        if (!self || pass->cancelled)
            co_return;
        // Checked before the look at the TV, which costs network calls. A host that answers the
        // searches of two families keeps the entry of the first.
        if (hasSSDPHost(answer.host))
            continue;
        const std::optional<SSDPFinding> finding = co_await search.examine(answer, &m_probes);
        // A stop during the look discards the finding only for families that ask for it. For the
        // others, such as Sony, the finding is still added and the check at the top of the loop
        // then ends the search.
        if (!self || (search.stopDropsLook && pass->cancelled))
            co_return;
        if (!finding)
            continue;
        appendSSDPDevice(Device{finding->name, answer.host, std::nullopt, std::nullopt});
        networkLog().info(finding->logLine);
    }
}

bool TVDiscovery::hasSSDPHost(const QString &host) const {
    return std::any_of(m_ssdpDevices.cbegin(), m_ssdpDevices.cend(),
                       [&](const Device &device) { return device.host == host; });
}

void TVDiscovery::appendSSDPDevice(Device device) {
    m_ssdpDevices.append(std::move(device));
    emit ssdpDevicesChanged();
}

// Bonjour devices come first, so a TV found both ways keeps its Bonjour entry. Devices without a
// host can't be compared and are all taken, so a TV may appear twice until its service is
// resolved.
QList<TVDiscovery::Device> TVDiscovery::discoveredTVs() const {
    QList<Device> taken;
    QStringList hosts;
    for (const QList<Device> *list : {&m_bonjourDevices, &m_ssdpDevices}) {
        for (const Device &device : *list) {
            if (device.host && hosts.contains(*device.host))
                continue;
            if (device.host)
                hosts.append(*device.host);
            taken.append(device);
        }
    }
    return taken;
}

// Reads the Bonjour list directly, so a box is included even if `discoveredTVs` left it out
// because another entry has its host.
QList<TVDiscovery::Device> TVDiscovery::discoveredBoxes() const {
    QList<Device> boxes;
    for (const Device &device : m_bonjourDevices)
        if (device.bonjourType == QLatin1String(androidTVRemoteType))
            boxes.append(device);
    return boxes;
}

// This setter and the two below signal only a real change, so repeated browser reports don't reach
// listeners again.
void TVDiscovery::setStatus(const QString &status) {
    if (m_status == status)
        return;
    m_status = status;
    emit statusChanged();
}

void TVDiscovery::setIsRunning(bool running) {
    if (m_isRunning == running)
        return;
    m_isRunning = running;
    emit isRunningChanged();
}

void TVDiscovery::setProblem(std::optional<QString> problem) {
    if (m_problem == problem)
        return;
    m_problem = std::move(problem);
    emit problemChanged();
}

} // namespace halvorane
