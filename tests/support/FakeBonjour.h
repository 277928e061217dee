#pragma once
// An in-process Bonjour layer: tests publish and withdraw services, set the daemon's state and
// answer resolutions, either at once or when the test says so.

#include "Platform/Bonjour.h"

#include <QList>
#include <QPointer>

namespace halvorane::test {

class FakeBonjour : public Bonjour {
public:
    struct Pending {
        BonjourService service;
        QPointer<BonjourResolution> resolution;
    };

    FakeBonjour();
    ~FakeBonjour() override;

    BonjourDaemonState daemonState() const override { return m_state; }
    BonjourBrowserPtr browse(const QString &type) override;
    BonjourResolutionPtr resolve(const BonjourService &service) override;

    // Advertises a service (also to running browsers of its type); resolutions of it give `answer`.
    void publish(const BonjourService &service, const BonjourResolved &answer = {});
    void withdraw(const BonjourService &service);
    // Running browsers go waiting (not running) or ready (running) and lose or regain their results.
    void setDaemonState(BonjourDaemonState state);
    // Makes every running browser of a type report a state.
    void reportState(const QString &type, BonjourBrowserState state, const QString &error = {});

    // While held, resolutions wait in `pending()` for `answer` or `fail`; otherwise they answer from
    // the event loop with the published answer (or fail when the service is gone).
    void holdResolutions(bool hold) { m_hold = hold; }
    QList<Pending> pending() const;
    void answer(int index, const BonjourResolved &result);
    void fail(int index, const QString &error);

    int resolveCount() const { return m_resolveCount; }
    QStringList browsedTypes() const { return m_browsedTypes; }
    int liveBrowsers() const;

private:
    friend class FakeBrowser;
    struct Published {
        BonjourService service;
        BonjourResolved answer;
    };

    BonjourDaemonState m_state = BonjourDaemonState::running;
    QList<Published> m_published;
    QList<QPointer<BonjourBrowser>> m_browsers;
    QList<Pending> m_pending;
    bool m_hold = false;
    int m_resolveCount = 0;
    QStringList m_browsedTypes;
};

} // namespace halvorane::test
