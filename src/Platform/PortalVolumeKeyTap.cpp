/*
 * Binds the volume shortcuts through the portal and turns each activation into a key-down and
 * key-up for the tap's callback, or into a press on the default sink. `createTap` returns before
 * the desktop has answered; `bind` waits for the answer, records the refused keys and emits
 * `keysTaken`. A generation number, raised by both creating and removing a tap, tells a late
 * answer that its tap is gone.
 */
#include "Platform/PortalVolumeKeyTap.h"

#include <QPointer>

namespace halvorane {

const QString PortalVolumeKeyTapBackend::sessionToken = QStringLiteral("halvoranevolumekeys");

namespace {

// A shortcut the desktop left out of its answer has no key either.
bool isBound(const QList<PortalShortcut> &bound, const QString &id) {
    return std::any_of(bound.cbegin(), bound.cend(),
                       [&](const PortalShortcut &shortcut) { return shortcut.id == id && shortcut.hasKey(); });
}

} // namespace

PortalVolumeKeyTapBackend::PortalVolumeKeyTapBackend(QDBusConnection bus, QString appID,
                                                     std::chrono::milliseconds retryInterval, QObject *parent)
    : QObject(parent), m_portal(bus, std::move(appID), sessionToken), m_sink(retryInterval) {
    connect(&m_portal, &GlobalShortcutsPortal::activated, this, &PortalVolumeKeyTapBackend::pressed);
}

PortalVolumeKeyTapBackend::~PortalVolumeKeyTapBackend() = default;

bool PortalVolumeKeyTapBackend::createTap(bool listensOnly, Callback callback) {
    // One tap at a time: a second is refused until `removeTap` clears the callback.
    if (m_callback)
        return false;
    m_callback = std::move(callback);
    m_listensOnly = listensOnly;
    m_refused.clear();
    QCoro::Task<void> binding = bind(++m_generation);
    Q_UNUSED(binding); // finishes on its own; it checks this object after its wait
    return true;
}

QCoro::Task<void> PortalVolumeKeyTapBackend::bind(quint64 generation) {
    // The object may be destroyed during the wait below, so no member is touched after it until
    // this pointer has been checked.
    QPointer self(this);
    QList<PortalShortcut> shortcuts;
    for (const VolumeShortcut &volume : volumeShortcuts)
        shortcuts.append({QLatin1String(volume.id),
                          {{QStringLiteral("description"), QLatin1String(volume.description)},
                           {QStringLiteral("preferred_trigger"), QLatin1String(volume.trigger)}}});
    // Stays empty when the portal fails, so all the triggers then count as refused and `keysTaken`
    // is still emitted.
    QList<PortalShortcut> bound;
    try {
        bound = co_await m_portal.bind(shortcuts);
    } catch (const PortalFailure &) {
    }
    if (!self)
        co_return;
    // If a tap of generation 1 is removed, the count is 2 and its late answer closes the session.
    // If another tap was made since, the count is 3 and a callback is set, so the session is left
    // to that tap.
    if (generation != m_generation) {
        if (!m_callback) // removed meanwhile: the desktop gets the keys back
            m_portal.close();
        co_return;
    }
    for (const VolumeShortcut &volume : volumeShortcuts)
        if (!isBound(bound, QLatin1String(volume.id)))
            m_refused.append(QLatin1String(volume.trigger));
    emit keysTaken();
}

void PortalVolumeKeyTapBackend::removeTap() {
    m_callback = nullptr;
    ++m_generation;
    m_portal.close();
}

void PortalVolumeKeyTapBackend::pressed(const QString &id) {
    const auto volume =
        std::find_if(std::begin(volumeShortcuts), std::end(volumeShortcuts),
                     [&](const VolumeShortcut &candidate) { return id == QLatin1String(candidate.id); });
    if (volume == std::end(volumeShortcuts) || !m_callback)
        return;
    const Callback callback = m_callback; // the callback may remove the tap
    // Copied before the callback runs, so this press is finished under the mode it began with.
    const bool listensOnly = m_listensOnly;
    const bool taken = callback(KeyTapEvent::systemDefined, KeyTapEvent::mediaKey(volume->keyType, true, false));
    // The answer to the key-down alone decides whether the press was taken; the key-up's answer is
    // ignored.
    callback(KeyTapEvent::systemDefined, KeyTapEvent::mediaKey(volume->keyType, false, false));
    if (!taken || listensOnly)
        m_sink.press(volume->keyType);
}

} // namespace halvorane
