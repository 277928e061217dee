/*
 * Keeps a list of published services and a daemon state, and brings browsers into line with them
 * whenever either changes. browse and resolve return their object first and answer from a zero
 * timer, so the caller has time to connect its signals. Browsers and resolutions are tracked
 * through QPointers, since callers may destroy them at any moment.
 */
#include "support/FakeBonjour.h"

#include <QTimer>

namespace halvorane::test {

class FakeBrowser : public BonjourBrowser {
public:
    FakeBrowser(const QString &type) : BonjourBrowser(type) {}

    void cancel() override { setState(BonjourBrowserState::cancelled); }

    // Reports the whole current picture, not a difference: services already reported are added
    // again. A cancelled browser stays cancelled whatever the daemon does.
    void follow(const FakeBonjour &bonjour) {
        if (state() == BonjourBrowserState::cancelled)
            return;
        if (bonjour.m_state != BonjourDaemonState::running) {
            clearResults();
            setState(BonjourBrowserState::waiting, QStringLiteral("avahi-daemon is not running"));
            return;
        }
        setState(BonjourBrowserState::ready);
        for (const auto &published : bonjour.m_published)
            if (published.service.type == type())
                addResult(published.service);
    }
    void report(BonjourBrowserState state, const QString &error) { setState(state, error); }
    void drop(const BonjourService &service) { removeResult(service); }
};

// Gives at most one outcome: the first answer or failure sets cancelled as well, so later ones are
// ignored.
class FakeResolution : public BonjourResolution {
public:
    void cancel() override { cancelled = true; }
    void deliver(const BonjourResolved &result) {
        if (!cancelled)
            emit resolved(result);
        cancelled = true;
    }
    void refuse(const QString &error) {
        if (!cancelled)
            emit failed(error);
        cancelled = true;
    }
    bool cancelled = false;
};

// Registered so that the type can travel through queued signal connections.
FakeBonjour::FakeBonjour() { qRegisterMetaType<BonjourResolved>(); }

FakeBonjour::~FakeBonjour() = default;

BonjourBrowserPtr FakeBonjour::browse(const QString &type) {
    auto *browser = new FakeBrowser(type);
    m_browsers.append(browser);
    m_browsedTypes.append(type);
    // The browser is the timer's context, so nothing runs if it is destroyed first.
    QTimer::singleShot(0, browser, [this, browser] { browser->follow(*this); });
    return BonjourBrowserPtr(browser);
}

BonjourResolutionPtr FakeBonjour::resolve(const BonjourService &service) {
    ++m_resolveCount;
    auto *resolution = new FakeResolution;
    if (m_hold) {
        // Entries are never taken out, so an index stays the same after earlier ones are answered.
        m_pending.append({service, resolution});
        return BonjourResolutionPtr(resolution);
    }
    // Looks the service up when the timer fires, not when resolve is called: one withdrawn in
    // between fails.
    QTimer::singleShot(0, resolution, [this, resolution, service] {
        for (const auto &published : m_published)
            if (published.service == service && m_state == BonjourDaemonState::running)
                return resolution->deliver(published.answer);
        resolution->refuse(QStringLiteral("Timeout reached"));
    });
    return BonjourResolutionPtr(resolution);
}

void FakeBonjour::publish(const BonjourService &service, const BonjourResolved &answer) {
    // Withdrawing first avoids a duplicate entry; browsers see the service go and come back, and
    // later resolutions get the new answer.
    withdraw(service);
    m_published.append({service, answer});
    // While the daemon is not running this only keeps browsers waiting; the service appears once
    // it runs again.
    for (const auto &browser : m_browsers)
        if (browser && browser->type() == service.type)
            static_cast<FakeBrowser *>(browser.data())->follow(*this);
}

void FakeBonjour::withdraw(const BonjourService &service) {
    m_published.removeIf([&](const Published &published) { return published.service == service; });
    for (const auto &browser : m_browsers)
        if (browser && browser->state() != BonjourBrowserState::cancelled)
            static_cast<FakeBrowser *>(browser.data())->drop(service);
}

void FakeBonjour::setDaemonState(BonjourDaemonState state) {
    m_state = state;
    for (const auto &browser : m_browsers)
        if (browser)
            static_cast<FakeBrowser *>(browser.data())->follow(*this);
}

// Changes only what browsers report; m_state stays, so the next follow overrides it.
void FakeBonjour::reportState(const QString &type, BonjourBrowserState state, const QString &error) {
    for (const auto &browser : m_browsers)
        if (browser && browser->type() == type && browser->state() != BonjourBrowserState::cancelled)
            static_cast<FakeBrowser *>(browser.data())->report(state, error);
}

QList<FakeBonjour::Pending> FakeBonjour::pending() const { return m_pending; }

void FakeBonjour::answer(int index, const BonjourResolved &result) {
    // An index out of range yields an empty entry with a null pointer, as does a destroyed
    // resolution, and nothing happens.
    if (auto *resolution = static_cast<FakeResolution *>(m_pending.value(index).resolution.data()))
        resolution->deliver(result);
}

void FakeBonjour::fail(int index, const QString &error) {
    if (auto *resolution = static_cast<FakeResolution *>(m_pending.value(index).resolution.data()))
        resolution->refuse(error);
}

// A browser counts from browse on, before its first report, until it is cancelled or destroyed.
int FakeBonjour::liveBrowsers() const {
    int count = 0;
    for (const auto &browser : m_browsers)
        count += browser && browser->state() != BonjourBrowserState::cancelled;
    return count;
}

} // namespace halvorane::test
