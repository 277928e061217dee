#include "Platform/ScreenSaver.h"
#include "support/FakeSessionServices.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QSignalSpy>
#include <QtTest>

using namespace halvorane;
using namespace halvorane::test;
using Notice = ScreenSaver::Notice;

Q_DECLARE_METATYPE(halvorane::ScreenSaver::Notice)

namespace {

// Messages on a connection are handled in order: once a later call is answered, so is every
// earlier reply, and the bus has taken every match rule sent before.
void roundTrip() {
    QDBusPendingCallWatcher later(QDBusConnection::sessionBus().asyncCall(QDBusMessage::createMethodCall(
        "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId")));
    QVERIFY(QSignalSpy(&later, &QDBusPendingCallWatcher::finished).wait());
}

// Once a call of another connection is answered, the bus has routed every message it sent before;
// the round trip after it sees them handled here.
void routed(QDBusConnection sender) {
    sender.call(QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                               "GetId"));
    roundTrip();
}

QList<Notice> noticesOf(const QSignalSpy &spy) {
    QList<Notice> notices;
    for (const QList<QVariant> &arguments : spy)
        notices.append(arguments.first().value<Notice>());
    return notices;
}

} // namespace

class TestDBusScreenSaver : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("needs a session bus");
        qRegisterMetaType<Notice>();
    }

    void theScreenSaverAndTheLockOfThisSession() {
        FakeScreenSaverService screenSaver;
        FakeLogin1 login;
        QVERIFY(screenSaver.registerOnBus());
        QVERIFY(login.registerOnBus());
        DBusScreenSaver watcher(QDBusConnection::sessionBus(), QDBusConnection::sessionBus(), "Halvorane");
        QSignalSpy notices(&watcher, &ScreenSaver::notified);
        QTRY_COMPARE(login.sessionLookups, 1);
        roundTrip();
        roundTrip();
        emit login.others.Lock(); // another session's lock is not this one's
        emit login.ours.Lock();
        emit login.ours.Unlock();
        QTRY_COMPARE(noticesOf(notices), (QList<Notice>{Notice::screenLocked, Notice::screenUnlocked}));
        notices.clear();
        screenSaver.announce(true);
        screenSaver.announce(true); // the same state again (from another of its paths) is no new notice
        screenSaver.announce(false);
        QTRY_COMPARE(noticesOf(notices), (QList<Notice>{Notice::screenSaverStarted, Notice::screenSaverStopped}));
    }

    // Any client of the session bus can send "ActiveChanged"; only the screen saver's is taken,
    // and the screen saver is whoever owns its name now.
    void theScreenSaverIsWhoOwnsItsName() {
        FakeScreenSaverService first;
        QVERIFY(first.registerOnBus());
        DBusScreenSaver watcher(QDBusConnection::sessionBus(), QDBusConnection::sessionBus(), "Halvorane");
        QSignalSpy notices(&watcher, &ScreenSaver::notified);
        roundTrip();
        QDBusConnection forger = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "halvorane-forger");
        for (const QString interface : {"org.freedesktop.ScreenSaver", "org.gnome.ScreenSaver"})
            QVERIFY(forger.send(QDBusMessage::createSignal("/org/freedesktop/ScreenSaver", interface, "ActiveChanged")
                                << true));
        routed(forger);
        QCOMPARE(noticesOf(notices), QList<Notice>{});
        first.announce(true);
        QTRY_COMPARE(noticesOf(notices), QList<Notice>{Notice::screenSaverStarted});

        // Another screen saver takes the name over: the one before is no longer heard.
        first.releaseName();
        FakeScreenSaverService second("halvorane-fake-screensaver-2");
        QVERIFY(second.registerOnBus());
        first.announce(false);
        routed(first.bus());
        QCOMPARE(noticesOf(notices), QList<Notice>{Notice::screenSaverStarted});
        second.announce(false);
        QTRY_COMPARE(noticesOf(notices), (QList<Notice>{Notice::screenSaverStarted, Notice::screenSaverStopped}));
        QDBusConnection::disconnectFromBus(forger.name());
    }

    // The locker ends a lock by clearing the session's "LockedHint", often without "Unlock".
    void theLockFollowsTheSessionsLockedHint() {
        FakeLogin1 login;
        QVERIFY(login.registerOnBus());
        DBusScreenSaver watcher(QDBusConnection::sessionBus(), QDBusConnection::sessionBus(), "Halvorane");
        QSignalSpy notices(&watcher, &ScreenSaver::notified);
        QTRY_COMPARE(login.sessionLookups, 1);
        roundTrip();
        roundTrip();
        login.announceLockedHint(login.others, true); // another session's lock is not this one's
        login.announceLockedHint(login.ours, true);
        login.announceLockedHint(login.ours, false);
        QTRY_COMPARE(noticesOf(notices), (QList<Notice>{Notice::screenLocked, Notice::screenUnlocked}));
        notices.clear();
        // logind's "Lock", then the hint the locker sets and clears: one lock, ended by the hint.
        emit login.ours.Lock();
        login.announceLockedHint(login.ours, true);
        login.announceLockedHint(login.ours, false);
        QTRY_COMPARE(noticesOf(notices), (QList<Notice>{Notice::screenLocked, Notice::screenUnlocked}));
        notices.clear();
        // A later lock is seen again.
        emit login.ours.Lock();
        QTRY_COMPARE(noticesOf(notices), QList<Notice>{Notice::screenLocked});
    }

    // Started in a locked session: locked from the hint read at start, unlocked when it clears.
    void aSessionLockedAtStartIsLocked() {
        FakeLogin1 login;
        login.ours.lockedHint = true;
        QVERIFY(login.registerOnBus());
        DBusScreenSaver watcher(QDBusConnection::sessionBus(), QDBusConnection::sessionBus(), "Halvorane");
        QSignalSpy notices(&watcher, &ScreenSaver::notified);
        QTRY_COMPARE(noticesOf(notices), QList<Notice>{Notice::screenLocked});
        login.announceLockedHint(login.ours, false);
        QTRY_COMPARE(noticesOf(notices), (QList<Notice>{Notice::screenLocked, Notice::screenUnlocked}));
    }

    void keepingTheScreenAwakeInhibitsTheScreenSaverUntilTheActivityGoes() {
        FakeScreenSaverService screenSaver;
        QVERIFY(screenSaver.registerOnBus());
        DBusScreenSaver watcher(QDBusConnection::sessionBus(), QDBusConnection::sessionBus(), "Halvorane");
        std::unique_ptr<AwakeActivity> activity = watcher.keepAwake("Remote mode is on");
        QTRY_COMPARE(screenSaver.inhibits, QStringList{"Halvorane Remote mode is on"});
        roundTrip(); // the cookie has arrived
        QVERIFY(screenSaver.uninhibits.isEmpty());
        activity.reset();
        QTRY_COMPARE(screenSaver.uninhibits, QList<uint>{41});
        // An activity that goes before its cookie arrives releases it once it comes.
        watcher.keepAwake("Remote mode is on").reset();
        QTRY_COMPARE(screenSaver.uninhibits, (QList<uint>{41, 42}));
    }

    void withoutAScreenSaverTheActivityFails() {
        DBusScreenSaver watcher(QDBusConnection::sessionBus(), QDBusConnection::sessionBus(), "Halvorane");
        std::unique_ptr<AwakeActivity> activity = watcher.keepAwake("Remote mode is on");
        QSignalSpy failures(activity.get(), &AwakeActivity::failed);
        QVERIFY(failures.wait());
        QVERIFY(!failures.first().first().toString().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestDBusScreenSaver)
#include "tst_DBusScreenSaver.moc"
