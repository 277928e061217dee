/*
 * Takes the volume keys from the desktop's mixer component and hands their presses to a callback
 * as media key events. `createTap` starts a coroutine that moves the keys action by action to
 * actions of the same names under the program's component; `m_taken` remembers what each action
 * had, so that `removeTap` can restore it. Presses come back as signals naming the action, and one
 * the callback leaves alone is passed to the mixer by invoking its action.
 */
#include "Platform/KDEVolumeKeyTap.h"

#include "Platform/RunningDesktop.h"

#include <QKeySequence>
#include <QPointer>

namespace halvorane {

const QString KDEVolumeKeyTapBackend::kmixComponent = QStringLiteral("kmix");

KDEVolumeKeyTapBackend::KDEVolumeKeyTapBackend(QDBusConnection bus, QString component, QString componentName,
                                               QObject *parent)
    : QObject(parent), m_bus(bus), m_component(std::move(component)), m_componentName(std::move(componentName)),
      m_kglobalaccel(bus) {
    // The signal names the component, and another component's action may share a name with one of
    // these.
    connect(&m_kglobalaccel, &KGlobalAccel::pressed, this, [this](const QString &component, const QString &action) {
        if (component == m_component)
            pressed(action);
    });
}

KDEVolumeKeyTapBackend::~KDEVolumeKeyTapBackend() { removeTap(); }

bool KDEVolumeKeyTapBackend::isAvailable(const QDBusConnection &bus) {
    return RunningDesktop::current() == Desktop::kde && KGlobalAccel::isRunning(bus);
}

KGlobalAccel::ActionID KDEVolumeKeyTapBackend::kmixAction(const QString &action) const {
    return {kmixComponent, action, QString(), QString()};
}

KGlobalAccel::ActionID KDEVolumeKeyTapBackend::ownAction(const QString &action) const {
    return {m_component, action, m_componentName, action};
}

bool KDEVolumeKeyTapBackend::createTap(bool listensOnly, Callback callback) {
    // One tap at a time: a second call is refused until `removeTap` clears the callback.
    if (m_callback || !isAvailable(m_bus))
        return false;
    m_callback = std::move(callback);
    m_listensOnly = listensOnly;
    m_refused.clear();
    m_kglobalaccel.follow(m_component);
    // The number marks this tap's run; `removeTap` raises it, so a run still waiting finds itself
    // outdated.
    QCoro::Task<void> taking = takeKeys(++m_generation);
    Q_UNUSED(taking); // finishes on its own; it checks this object after every wait
    return true;
}

// One action after another: plasma-pa's keys are read, taken from it and given to the program's
// action of the same name.
QCoro::Task<void> KDEVolumeKeyTapBackend::takeKeys(quint64 generation) {
    // The object may be destroyed during a wait, so `self` is tested before any member is read.
    QPointer self(this);
    for (const VolumeAction &volume : volumeActions) {
        const QString action = QLatin1String(volume.name);
        QList<int> keys;
        QList<int> set;
        try {
            keys = co_await m_kglobalaccel.shortcut(kmixAction(action));
            if (!self || generation != m_generation)
                co_return;
            if (keys.isEmpty())
                continue;
            // Noted before the key is taken away, so that a removal during the next waits knows
            // what to give back.
            m_taken.insert(action, keys);
            co_await m_kglobalaccel.setForeignShortcut(kmixAction(action), QList<int>());
            co_await m_kglobalaccel.doRegister(ownAction(action));
            set = co_await m_kglobalaccel.setShortcut(ownAction(action), keys);
        } catch (const KGlobalAccelFailure &) {
        }
        if (!self || generation != m_generation)
            co_return;
        // A call that failed after the keys were read leaves `set` empty, which counts as refused;
        // a failed read leaves `keys` empty and is skipped. The action is kept whole or not at
        // all: asked for two keys and granted one, it lists both as refused and returns both.
        if (keys.isEmpty() || std::all_of(keys.cbegin(), keys.cend(), [&](int key) { return set.contains(key); }))
            continue;
        for (int key : std::as_const(keys))
            m_refused.append(QKeySequence(key).toString(QKeySequence::PortableText));
        giveBack(action); // plasma-pa keeps a key the program cannot have
    }
    // Sent also when some or all keys were refused; `m_refused` tells which.
    emit keysTaken();
}

void KDEVolumeKeyTapBackend::removeTap() {
    m_callback = nullptr;
    // Raised before the keys go back, so that the run does not continue with the next action.
    ++m_generation;
    giveBack();
}

// Sent without waiting, in order (the service takes one connection's calls in turn), so that it
// also happens at quit: the program's actions let go of the keys, then plasma-pa's get them.
void KDEVolumeKeyTapBackend::giveBack() {
    // `keys()` is a copy, so the loop may go on while each call removes its entry from `m_taken`.
    for (const QString &action : m_taken.keys())
        giveBack(action);
}

void KDEVolumeKeyTapBackend::giveBack(const QString &action) {
    QCoro::Task<void> unregistering = m_kglobalaccel.unregister(m_component, action);
    QCoro::Task<void> restoring = m_kglobalaccel.setForeignShortcut(kmixAction(action), m_taken.take(action));
    Q_UNUSED(unregistering);
    Q_UNUSED(restoring);
}

void KDEVolumeKeyTapBackend::pressed(const QString &action) {
    const auto volume =
        std::find_if(std::begin(volumeActions), std::end(volumeActions),
                     [&](const VolumeAction &candidate) { return action == QLatin1String(candidate.name); });
    if (volume == std::end(volumeActions) || !m_callback)
        return;
    const Callback callback = m_callback; // the callback may remove the tap
    const bool taken = callback(KeyTapEvent::systemDefined, KeyTapEvent::mediaKey(volume->keyType, true, false));
    // The signal stands for a whole stroke, so the release is made up here; only the answer to the
    // press decides whether the key was taken.
    callback(KeyTapEvent::systemDefined, KeyTapEvent::mediaKey(volume->keyType, false, false));
    // The mixer no longer holds the key and cannot see the press, so a tap that only listens has
    // to pass it on too.
    if (!taken || m_listensOnly) {
        QCoro::Task<void> invoking = m_kglobalaccel.invokeShortcut(kmixComponent, action);
        Q_UNUSED(invoking);
    }
}

} // namespace halvorane
