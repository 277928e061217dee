#pragma once
// The desktop portal's settings as a test sets them: "org.freedesktop.portal.Desktop" on the
// session bus, on a connection of its own, answering Read for "org.freedesktop.appearance"
// "color-scheme" as the real portal does (a variant in a variant) and sending SettingChanged
// when the test changes it. Run such a test on a session bus of its own (dbus-run-session), so
// that no other program on the shared bus sees the fake.

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusVariant>
#include <QObject>

namespace halvorane::test {

class FakeDesktopPortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    // 0: no preference, 1: dark, 2: light.
    explicit FakeDesktopPortal(uint colorScheme);
    ~FakeDesktopPortal() override;

    // Takes the portal's name on the session bus; answers false when it cannot.
    bool registerOnBus();
    // Changes the setting and announces it.
    void setColorScheme(uint colorScheme);
    int reads() const { return m_reads; }

public slots:
    QDBusVariant Read(const QString &nameSpace, const QString &key);

signals:
    void SettingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value);

private:
    QDBusConnection m_bus;
    uint m_colorScheme;
    int m_reads = 0;
};

} // namespace halvorane::test
