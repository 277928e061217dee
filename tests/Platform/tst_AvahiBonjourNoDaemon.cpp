// The Avahi-backed layer where no daemon answers: a state the views show, never a crash. A test of
// its own, as the process keeps the first system-bus address it is given.

#include "Platform/AvahiBonjour.h"
#include "TVKit/TVDiscovery.h"
#include "support/PrivateNetwork.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace halvorane;

class TestAvahiBonjourNoDaemon : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    void initTestCase() { qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + dir.filePath("no-bus-here").toUtf8()); }

    void noDaemonIsAStateNotACrash() {
        AvahiBonjour bonjour;
        QVERIFY(bonjour.daemonState() != BonjourDaemonState::running);
        BonjourBrowserPtr browser = bonjour.browse("_airplay._tcp");
        QTRY_VERIFY(browser->state() == BonjourBrowserState::waiting ||
                    browser->state() == BonjourBrowserState::failed);
        QCOMPARE(browser->stateError(), "avahi-daemon is not running");
        QVERIFY(browser->results().isEmpty());

        BonjourResolutionPtr resolution = bonjour.resolve({"TV", "_airplay._tcp", "local", -1});
        QSignalSpy failed(resolution.get(), &BonjourResolution::failed);
        QVERIFY(failed.wait(2000));
    }

    // The chooser says what is off and what still works.
    void discoveryTellsTheDaemonIsOff() {
        REQUIRE_PRIVATE_NETWORK();
        AvahiBonjour bonjour;
        TVDiscovery discovery(bonjour);
        discovery.startDiscovery();
        QTRY_COMPARE(discovery.problem(), std::optional(TVDiscovery::noBonjourDaemonProblem));
        QCOMPARE(*discovery.problem(),
                 "Bonjour search is off: avahi-daemon isn't running. TVs that answer SSDP are still listed.");
        discovery.stopDiscovery();
    }
};

QTEST_GUILESS_MAIN(TestAvahiBonjourNoDaemon)
#include "tst_AvahiBonjourNoDaemon.moc"
