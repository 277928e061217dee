#pragma once
// The desktop's light or dark preference: "color-scheme" of "org.freedesktop.appearance", read
// from the desktop portal's settings on the session bus and followed as it changes. Main thread.

#include <QDBusConnection>
#include <QObject>

class QDBusVariant;
class QVariant;

namespace halvorane {

class DesktopAppearance : public QObject {
    Q_OBJECT
public:
    enum class ColorScheme { noPreference, dark, light };

    // Asks the portal on `bus` (without waiting for it), again whenever a portal appears there,
    // and follows the setting's changes as the portal that answered announces them.
    explicit DesktopAppearance(QDBusConnection bus, QObject *parent = nullptr);

    // `noPreference` until the portal answers, and without a portal.
    ColorScheme colorScheme() const { return m_scheme; }

    // The session's, made on first use and kept as long as the application.
    static DesktopAppearance &shared();

    // A value of "color-scheme", as deep in variants as the portal puts it: 1 prefers dark,
    // 2 prefers light, anything else nothing.
    static ColorScheme schemeOf(const QVariant &value);

signals:
    void colorSchemeChanged();

private slots:
    void settingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value);

private:
    void read();
    void follow(const QString &portal);
    void setScheme(ColorScheme scheme);

    QDBusConnection m_bus;
    QString m_portal; // the unique name of the portal whose changes are followed
    ColorScheme m_scheme = ColorScheme::noPreference;
    quint64 m_generation = 0; // counts the reads sent and the changes seen
};

} // namespace halvorane
