// The Avahi-backed layer against the real daemon of the test session (its namespaces and private
// system bus come from scripts/session.sh); skipped where that session is not running.

#include "Platform/AvahiBonjour.h"

#include <QProcess>
#include <QSignalSpy>
#include <QtTest>
#include <cstdio>

using namespace halvorane;

// One service is followed through its whole life: published, found, resolved, withdrawn. systemBus
// is read once in initTestCase and then used twice, for this process through useBus and for the
// environment of the publishing child, so that both talk to the same daemon.
class TestAvahiBonjour : public QObject {
    Q_OBJECT
    QByteArray systemBus;

    // Must run before the first AvahiBonjour is made, because the process keeps the first
    // system-bus address it connects to.
    void useBus(const QByteArray &address) { qputenv("DBUS_SYSTEM_BUS_ADDRESS", address); }

private slots:
    void initTestCase() {
        // QSignalSpy stores signal arguments as QVariants, so the type has to be registered before
        // a spy records resolved().
        qRegisterMetaType<BonjourResolved>();
        systemBus = qgetenv("HALVORANE_SYSTEM_BUS");
    }

    void browsesAndResolvesAPublishedService() {
        useBus(systemBus);
        AvahiBonjour bonjour;
        QTRY_COMPARE_WITH_TIMEOUT(bonjour.daemonState(), BonjourDaemonState::running, 5000);
        // The 16-character service type that strict mDNS libraries refuse.
        const QString type = "_androidtvremote2._tcp";
        // The process id keeps a service announced by another run from being taken for this one.
        const QString name = "Halvorane Test Box " + QString::number(QCoreApplication::applicationPid());
        BonjourBrowserPtr browser = bonjour.browse(type);
        // Nothing is published until the browser is ready, so the service has to arrive as a
        // change to a running browse.
        QTRY_COMPARE(browser->state(), BonjourBrowserState::ready);

        QProcess publisher;
        publisher.setProcessEnvironment([&] {
            auto environment = QProcessEnvironment::systemEnvironment();
            environment.insert("DBUS_SYSTEM_BUS_ADDRESS", systemBus);
            return environment;
        }());
        publisher.start("avahi-publish", {"-s", name, type, "6466", "bt=AA:BB", "model=X1"});
        QVERIFY(publisher.waitForStarted());
        // Reads the results afresh on each call, as the QTRY macros below poll it both for the
        // arrival and for the removal.
        const auto findIt = [&] {
            for (const auto &service : browser->results())
                if (service.name == name)
                    return std::optional(service);
            return std::optional<BonjourService>();
        };
        QTRY_VERIFY_WITH_TIMEOUT(findIt().has_value(), 10000);
        QCOMPARE(findIt()->type, type);

        BonjourResolutionPtr resolution = bonjour.resolve(*findIt());
        // Both spies are attached before the event loop runs again. If resolving fails, the first
        // failure text becomes the message of the check; value(0) yields an empty default when
        // there was no failure.
        QSignalSpy resolved(resolution.get(), &BonjourResolution::resolved);
        QSignalSpy failed(resolution.get(), &BonjourResolution::failed);
        QVERIFY2(resolved.wait(10000), qPrintable(failed.value(0).value(0).toString()));
        const auto result = resolved.first().first().value<BonjourResolved>();
        QCOMPARE(result.address.protocol(), QAbstractSocket::IPv4Protocol);
        QCOMPARE(result.port, 6466);
        QCOMPARE(result.txt.value("model"), "X1");
        QCOMPARE(result.txt.value("bt"), "AA:BB");

        publisher.terminate(); // withdrawing the service removes it from the result set
        QVERIFY(publisher.waitForFinished(5000));
        QTRY_VERIFY_WITH_TIMEOUT(!findIt().has_value(), 10000);

        // The state is compared without waiting: cancel() has to take effect before it returns.
        browser->cancel();
        QCOMPARE(browser->state(), BonjourBrowserState::cancelled);
    }
};

int main(int argc, char **argv) {
    // Decided before any test runs, and with an exit status other than 0, so that a skipped run
    // doesn't count as a pass.
    if (qEnvironmentVariableIsEmpty("HALVORANE_SYSTEM_BUS")) {
        std::puts("SKIP: needs the avahi-daemon of the test session (scripts/test, HALVORANE_SYSTEM_BUS)");
        return 77;
    }
    QCoreApplication app(argc, argv);
    TestAvahiBonjour test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_AvahiBonjour.moc"
