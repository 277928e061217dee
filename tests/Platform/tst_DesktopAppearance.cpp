/*
 * Checks how the desktop's colour scheme is decoded and then followed over the session bus, with a
 * fake portal in the place of the real one. The first test hands raw values to schemeOf; the
 * others build a DesktopAppearance on the shared session connection and watch its state and its
 * change signal. Reads and signals arrive through the event loop, so a test must let the loop run
 * before it compares. Where something must not happen, a later message on the same bus marks the
 * point by which it would have been seen.
 */
#include "Platform/DesktopAppearance.h"
#include "support/FakeDesktopPortal.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QtTest>

using namespace halvorane;
using Scheme = DesktopAppearance::ColorScheme;

// The scheme column stores its values in a QVariant, which needs the type known to Qt's meta-type
// system.
Q_DECLARE_METATYPE(Scheme)

class TestDesktopAppearance : public QObject {
    Q_OBJECT
private slots:
    // A skip here skips the whole class, including the decoding test that uses no bus.
    void initTestCase() {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("needs a session bus");
    }

    // The type counts as well as the number: only an unsigned 1 or 2 names a scheme. A signed 1
    // and the text "1" would both convert to 1, yet give no preference.
    void valuesOfTheSetting_data() {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<Scheme>("scheme");
        QTest::newRow("no preference") << QVariant(0u) << Scheme::noPreference;
        QTest::newRow("prefers dark") << QVariant(1u) << Scheme::dark;
        QTest::newRow("prefers light") << QVariant(2u) << Scheme::light;
        QTest::newRow("unknown value") << QVariant(3u) << Scheme::noPreference;
        // A D-Bus value can arrive wrapped in a variant, even twice, and the wrappers must come
        // off before the type is looked at: 2u under two of them is still light.
        QTest::newRow("in a variant") << QVariant::fromValue(QDBusVariant(1u)) << Scheme::dark;
        QTest::newRow("in two variants") << QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(2u))))
                                         << Scheme::light;
        QTest::newRow("a text") << QVariant(QStringLiteral("1")) << Scheme::noPreference;
        QTest::newRow("signed") << QVariant(1) << Scheme::noPreference;
        QTest::newRow("nothing") << QVariant() << Scheme::noPreference;
    }
    void valuesOfTheSetting() {
        QFETCH(QVariant, value);
        QFETCH(Scheme, scheme);
        QCOMPARE(DesktopAppearance::schemeOf(value), scheme);
    }

    void withoutAPortalThereIsNoPreference() {
        DesktopAppearance appearance(QDBusConnection::sessionBus());
        // The spy is in place before the event loop runs, so a change caused by the failing read
        // would be counted.
        QSignalSpy changes(&appearance, &DesktopAppearance::colorSchemeChanged);
        // The read fails (nobody owns the name). Answers come in order: once a later call to the
        // bus is answered, so is the read.
        QDBusPendingCallWatcher later(QDBusConnection::sessionBus().asyncCall(QDBusMessage::createMethodCall(
            "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId")));
        QVERIFY(QSignalSpy(&later, &QDBusPendingCallWatcher::finished).wait());
        QCOMPARE(appearance.colorScheme(), Scheme::noPreference);
        QCOMPARE(changes.size(), 0);
        // A portal that comes later is read then.
        test::FakeDesktopPortal portal(1);
        QVERIFY(portal.registerOnBus());
        QTRY_COMPARE(appearance.colorScheme(), Scheme::dark);
        QCOMPARE(changes.size(), 1);
        // And followed from then on.
        portal.setColorScheme(2);
        QTRY_COMPARE(appearance.colorScheme(), Scheme::light);
    }

    void followsTheSettingAsItChanges() {
        test::FakeDesktopPortal portal(1);
        QVERIFY(portal.registerOnBus());
        DesktopAppearance appearance(QDBusConnection::sessionBus());
        QCOMPARE(appearance.colorScheme(), Scheme::noPreference); // asked, not waited for
        QTRY_COMPARE(appearance.colorScheme(), Scheme::dark);
        QCOMPARE(portal.reads(), 1);
        // Started after the first read has made the scheme dark, so it counts only what follows:
        // dark to light and light to none make 2.
        QSignalSpy changes(&appearance, &DesktopAppearance::colorSchemeChanged);
        portal.setColorScheme(2);
        QTRY_COMPARE(appearance.colorScheme(), Scheme::light);
        portal.setColorScheme(0);
        QTRY_COMPARE(appearance.colorScheme(), Scheme::noPreference);
        QCOMPARE(changes.size(), 2);
        // Other settings change nothing.
        emit portal.SettingChanged("org.freedesktop.appearance", "accent-color", QDBusVariant(1u));
        emit portal.SettingChanged("org.gnome.desktop.interface", "color-scheme", QDBusVariant(1u));
        portal.setColorScheme(1); // sent last, so the two before it have arrived when it has
        QTRY_COMPARE(changes.size(), 3);
        QCOMPARE(appearance.colorScheme(), Scheme::dark);
    }

    void anotherClientCannotChangeIt() {
        test::FakeDesktopPortal portal(1);
        QVERIFY(portal.registerOnBus());
        DesktopAppearance appearance(QDBusConnection::sessionBus());
        QTRY_COMPARE(appearance.colorScheme(), Scheme::dark);
        QSignalSpy changes(&appearance, &DesktopAppearance::colorSchemeChanged);
        // A connection name of its own opens a second connection, so the signal comes from another
        // unique bus name while its path, interface, member and arguments are those of a real one.
        QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "halvorane-other-client");
        QDBusMessage forged = QDBusMessage::createSignal("/org/freedesktop/portal/desktop",
                                                         "org.freedesktop.portal.Settings", "SettingChanged");
        forged << "org.freedesktop.appearance"
               << "color-scheme" << QVariant::fromValue(QDBusVariant(2u));
        QVERIFY(other.send(forged));
        // The bus has passed the forged signal on once it answers the sender's next call.
        QVERIFY(other
                    .call(QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                         "org.freedesktop.DBus", "GetId"))
                    .type() == QDBusMessage::ReplyMessage);
        // Sent once the forged signal has passed the bus, so it arrives after it. Had the forged 2
        // been believed, the spy would count dark to light and light to none, 2 changes instead of
        // 1.
        portal.setColorScheme(0);
        QTRY_COMPARE(appearance.colorScheme(), Scheme::noPreference);
        QCOMPARE(changes.size(), 1); // from dark to none, never light in between
        // Qt keeps a named connection in a process-wide table until it is disconnected by that
        // name.
        QDBusConnection::disconnectFromBus("halvorane-other-client");
    }
};

QTEST_GUILESS_MAIN(TestDesktopAppearance)
#include "tst_DesktopAppearance.moc"
