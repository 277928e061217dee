/*
 * Keeps a cached colour scheme in step with the desktop portal. A read is sent without waiting,
 * and its reply both names the portal to subscribe to and supplies the value; later change signals
 * update the same cache. A shared generation counter decides whether a reply may still set the
 * scheme, and listeners are told just when the cached value differs.
 */
#include "Platform/DesktopAppearance.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

namespace halvorane {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

} // namespace

DesktopAppearance::DesktopAppearance(QDBusConnection bus, QObject *parent) : QObject(parent), m_bus(std::move(bus)) {
    // A restarted portal registers its name again, which triggers a new read and so a subscription
    // to its new unique name.
    auto *watcher = new QDBusServiceWatcher(portalService, m_bus, QDBusServiceWatcher::WatchForRegistration, this);
    connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, &DesktopAppearance::read);
    read();
}

DesktopAppearance &DesktopAppearance::shared() {
    // The application object becomes the owner, so it must exist before the first call.
    static DesktopAppearance *appearance =
        new DesktopAppearance(QDBusConnection::sessionBus(), QCoreApplication::instance());
    return *appearance;
}

DesktopAppearance::ColorScheme DesktopAppearance::schemeOf(const QVariant &value) {
    QVariant inner = value;
    // The nesting differs by source, so layers are peeled until a plain value is left. The type
    // must then be exactly uint: a signed 1 counts as no preference.
    while (inner.metaType() == QMetaType::fromType<QDBusVariant>())
        inner = inner.value<QDBusVariant>().variant();
    if (inner.metaType() != QMetaType::fromType<uint>())
        return ColorScheme::noPreference;
    switch (inner.toUInt()) {
    case 1: return ColorScheme::dark;
    case 2: return ColorScheme::light;
    default: return ColorScheme::noPreference;
    }
}

void DesktopAppearance::read() {
    QDBusMessage call =
        QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("Read"));
    call << appearanceNamespace << colorSchemeKey;
    // A portal that is missing, or too old to know the setting, leaves the scheme as it is; an
    // answer overtaken by a change or a later read is stale.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, generation = ++m_generation](QDBusPendingCallWatcher *finished) {
                finished->deleteLater();
                const QDBusPendingReply<QDBusVariant> reply = *finished;
                if (reply.isError())
                    return;
                follow(reply.reply().service());
                if (generation == m_generation)
                    setScheme(schemeOf(QVariant::fromValue(reply.value())));
            });
}

void DesktopAppearance::follow(const QString &portal) {
    // Changes are taken from the portal that answered (by its unique name), and from no other
    // client of the bus.
    if (portal == m_portal)
        return;
    const QString signal = QStringLiteral("SettingChanged");
    // The bus connection takes slots by signature text, so this must match the declared slot;
    // disconnecting needs the same arguments as connecting did.
    const char *slot = SLOT(settingChanged(QString, QString, QDBusVariant));
    if (!m_portal.isEmpty())
        m_bus.disconnect(m_portal, portalPath, settingsInterface, signal, this, slot);
    m_portal = portal;
    m_bus.connect(m_portal, portalPath, settingsInterface, signal, this, slot);
}

void DesktopAppearance::settingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value) {
    if (nameSpace != appearanceNamespace || key != colorSchemeKey)
        return;
    // Counted even if the scheme turns out the same, so that a reply still pending cannot replace
    // this newer value.
    ++m_generation;
    setScheme(schemeOf(QVariant::fromValue(value)));
}

void DesktopAppearance::setScheme(ColorScheme scheme) {
    if (scheme == m_scheme)
        return;
    // Stored before the signal, so that a listener asking for the scheme gets the new one.
    m_scheme = scheme;
    emit colorSchemeChanged();
}

} // namespace halvorane
