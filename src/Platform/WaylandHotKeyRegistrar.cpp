/*
 * Keeps the list of wanted shortcuts, carries it to the shortcut service that answers, and turns
 * that service's key presses into calls of the installed handler. The probe started by the
 * constructor picks the service; registrations made before then only join m_entries, and
 * setService hands them on. The portal takes the whole list in one binding, kglobalaccel one
 * action per entry. Both run as coroutines that can outlast their callers, so after waiting they
 * check whether this object still exists. Refusals go through fail, which drops the entry before
 * it tells the failure handler.
 */
#include "Platform/WaylandHotKeyRegistrar.h"

#include "Platform/DesktopKeyBindings.h"
#include "Platform/RunningDesktop.h"

#include <QPointer>
#include <QTimer>

namespace halvorane {

namespace {
// Packs both parts into one number, the signature in the upper 32 bits: signature 1 with id 2
// gives 4294967298.
quint64 keyOf(HotKeyID id) { return quint64(id.signature) << 32 | id.id; }

const QString heldText = QStringLiteral("Another action holds the key");
const QString unboundText = QStringLiteral("The desktop bound no key to the shortcut");
} // namespace

// bus and appID are copied into their members because m_portal and m_kglobalaccel are built from
// the same parameters afterwards.
WaylandHotKeyRegistrar::WaylandHotKeyRegistrar(QDBusConnection bus, QString appID, QString appName, bool onKDE,
                                               QObject *parent)
    : QObject(parent), m_bus(bus), m_appID(appID), m_appName(std::move(appName)), m_onKDE(onKDE), m_portal(bus, appID),
      m_kglobalaccel(bus) {
    connect(&m_portal, &GlobalShortcutsPortal::activated, this, &WaylandHotKeyRegistrar::pressed);
    connect(&m_kglobalaccel, &KGlobalAccel::pressed, this, [this](const QString &component, const QString &action) {
        if (component == m_appID)
            pressed(action);
    });
    QCoro::Task<void> probing = probe();
    Q_UNUSED(probing); // finishes on its own; it checks this object after its wait
}

WaylandHotKeyRegistrar::~WaylandHotKeyRegistrar() = default;

QCoro::Task<void> WaylandHotKeyRegistrar::probe() {
    QPointer self(this);
    bool portal = true;
    try {
        co_await m_portal.version();
    } catch (const PortalFailure &) {
        // A portal that cannot tell its version counts as absent, which leaves kglobalaccel or
        // nothing.
        portal = false;
    }
    if (!self)
        co_return;
    if (portal)
        setService(Service::portal);
    else if (m_onKDE && KGlobalAccel::isRunning(m_bus))
        setService(Service::kglobalaccel);
    else
        setService(Service::none);
}

void WaylandHotKeyRegistrar::setService(Service service) {
    m_service = service;
    // The loops run over a copy, since fail erases from m_entries and the failure handler may
    // change the list too.
    const QList<Entry> entries = m_entries;
    switch (service) {
    case Service::probing: break;
    case Service::portal: scheduleBinding(); break;
    case Service::kglobalaccel:
        m_kglobalaccel.follow(m_appID);
        for (const Entry &entry : entries) {
            QCoro::Task<void> registering = registerAction(entry);
            Q_UNUSED(registering);
        }
        break;
    case Service::none:
        for (const Entry &entry : entries)
            fail(entry.reference, noShortcutService, QStringLiteral("This desktop has no shortcut service for apps"));
        break;
    }
    emit serviceChanged();
}

int WaylandHotKeyRegistrar::installEventHandler(Handler handler) {
    m_handler = std::move(handler);
    return noErr;
}

void WaylandHotKeyRegistrar::installFailureHandler(FailureHandler handler) { m_failureHandler = std::move(handler); }

// The name is looked up afresh at each use, for binding, for a press and for removal. So it has to
// be set before the registration and stay the same while that lasts, or the service and this
// object would speak of different actions.
void WaylandHotKeyRegistrar::nameHotKey(HotKeyID id, const QString &name, const QString &description) {
    m_names.insert(keyOf(id), {name, description});
}

QString WaylandHotKeyRegistrar::nameOf(HotKeyID id) const {
    const auto named = m_names.constFind(keyOf(id));
    // A hot key without a name still gets a distinct one from its packed id, such as
    // "hotKey4294967298" for signature 1 and id 2.
    return named != m_names.cend() ? named->name : QStringLiteral("hotKey%1").arg(keyOf(id));
}

KGlobalAccel::ActionID WaylandHotKeyRegistrar::actionOf(HotKeyID id) const {
    const QString name = nameOf(id);
    return {m_appID, name, m_appName, m_names.value(keyOf(id), {name, name}).description};
}

const WaylandHotKeyRegistrar::Entry *WaylandHotKeyRegistrar::entryNamed(const QString &name) const {
    for (const Entry &entry : m_entries)
        if (nameOf(entry.id) == name)
            return &entry;
    return nullptr;
}

HotKeyRegistrar::Registration WaylandHotKeyRegistrar::registerEventHotKey(quint32 keyCode, quint32 modifiers,
                                                                          HotKeyID id) {
    if (m_service == Service::none)
        return {noShortcutService};
    // Checked before an entry is made, so registerAction can count on a Qt key for the entries it
    // is given.
    if (!KGlobalAccel::qtKeys(keyCode, modifiers))
        return {noSuchKey};
    // References count up from 1 and an entry's removal does not free its number, so a late answer
    // for a removed entry finds nothing instead of a newer one.
    const Entry entry{m_nextReference++, keyCode, modifiers, id};
    m_entries.append(entry);
    if (m_service == Service::portal)
        scheduleBinding();
    if (m_service == Service::kglobalaccel) {
        QCoro::Task<void> registering = registerAction(entry);
        Q_UNUSED(registering);
    }
    return {noErr, entry.reference};
}

QList<WaylandHotKeyRegistrar::Entry>::const_iterator WaylandHotKeyRegistrar::entryOf(quint32 reference) const {
    return std::find_if(m_entries.cbegin(), m_entries.cend(),
                        [reference](const Entry &entry) { return entry.reference == reference; });
}

void WaylandHotKeyRegistrar::unregisterEventHotKey(quint32 reference) {
    const auto entry = entryOf(reference);
    if (entry == m_entries.cend())
        return;
    // Read before the erase, which invalidates the iterator.
    const QString name = nameOf(entry->id);
    m_entries.erase(entry);
    if (m_service == Service::portal)
        scheduleBinding();
    if (m_service == Service::kglobalaccel) {
        QCoro::Task<void> unregistering = m_kglobalaccel.unregister(m_appID, name);
        Q_UNUSED(unregistering);
    }
}

HotKeyRegistrar::SystemHotKeys WaylandHotKeyRegistrar::copySymbolicHotKeys() const {
    return {noErr, DesktopKeyBindings::hotKeys(RunningDesktop::current())};
}

// Registrations and removals in one turn of the event loop become one binding: the portal binds a
// whole set at a time.
void WaylandHotKeyRegistrar::scheduleBinding() {
    // Bindings never overlap: a change during one only sets m_rebind, and bindPortal then goes
    // round again with the list as it stands.
    if (m_binding) {
        m_rebind = true;
        return;
    }
    if (m_bindingScheduled)
        return;
    m_bindingScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_bindingScheduled = false;
        QCoro::Task<void> binding = bindPortal();
        Q_UNUSED(binding);
    });
}

// Each round binds a snapshot of m_entries, and the answer is judged against that snapshot. Inside
// this do-while, continue jumps to the condition, so it repeats the round only if m_rebind is set.
QCoro::Task<void> WaylandHotKeyRegistrar::bindPortal() {
    QPointer self(this);
    m_binding = true;
    do {
        m_rebind = false;
        const QList<Entry> entries = m_entries;
        QList<PortalShortcut> shortcuts;
        for (const Entry &entry : entries) {
            const KGlobalAccel::ActionID action = actionOf(entry.id);
            const QVariantMap properties{{QStringLiteral("description"), action.actionName},
                                         {QStringLiteral("preferred_trigger"),
                                          GlobalShortcutsPortal::preferredTrigger(entry.keyCode, entry.modifiers)}};
            shortcuts.append({action.action, properties});
        }
        if (shortcuts.isEmpty()) {
            // With no shortcuts left there is nothing to bind, so the portal is closed instead and
            // the loop ends unless a change has come in.
            m_portal.close();
            continue;
        }
        QStringList bound;
        QString reason;
        try {
            const QList<PortalShortcut> answered = co_await m_portal.bind(shortcuts);
            for (const PortalShortcut &shortcut : answered)
                if (shortcut.hasKey())
                    bound.append(shortcut.id);
        } catch (const PortalFailure &error) {
            reason = error.message();
        }
        if (!self)
            co_return;
        if (m_rebind)
            continue; // a newer set is bound next
        // m_binding is still true here, so a failure handler that registers or unregisters sets
        // m_rebind and causes one more round instead of a second binding alongside.
        for (const Entry &entry : entries)
            if (!reason.isEmpty())
                fail(entry.reference, refusedByDesktop, reason);
            else if (!bound.contains(nameOf(entry.id)))
                fail(entry.reference, badAccess, unboundText);
    } while (m_rebind);
    m_binding = false;
    emit settled();
}

// The entry is taken by value, so the coroutine holds its own copy when it resumes after the
// caller's has gone. The action has to be registered before its keys are set.
QCoro::Task<void> WaylandHotKeyRegistrar::registerAction(Entry entry) {
    QPointer self(this);
    const KGlobalAccel::ActionID action = actionOf(entry.id);
    const int keys = KGlobalAccel::qtKeys(entry.keyCode, entry.modifiers).value_or(0);
    const QList<int> wanted(1, keys);
    QList<int> set;
    QString reason;
    try {
        co_await m_kglobalaccel.doRegister(action);
        set = co_await m_kglobalaccel.setShortcut(action, wanted);
    } catch (const KGlobalAccelFailure &error) {
        reason = error.message();
    }
    if (!self)
        co_return;
    if (entryOf(entry.reference) == m_entries.cend() && reason.isEmpty()) {
        // Unregistered while the keys were being set: they go again.
        QCoro::Task<void> unregistering = m_kglobalaccel.unregister(m_appID, action.action);
        Q_UNUSED(unregistering);
    } else if (!reason.isEmpty())
        fail(entry.reference, refusedByDesktop, reason);
    else if (!set.contains(keys))
        fail(entry.reference, badAccess, heldText);
    emit settled();
}

// Erases first and calls the handler second, so the handler sees a list without the failed entry.
// A reference that is no longer listed is ignored, which lets late answers arrive harmlessly.
void WaylandHotKeyRegistrar::fail(quint32 reference, int status, const QString &reason) {
    const auto entry = entryOf(reference);
    if (entry == m_entries.cend())
        return; // unregistered meanwhile
    m_entries.erase(entry);
    if (m_failureHandler)
        m_failureHandler(reference, status, reason);
}

// A press whose name matches no entry, such as one that arrives just after the removal, is
// dropped.
void WaylandHotKeyRegistrar::pressed(const QString &name) {
    const Entry *entry = entryNamed(name);
    if (!entry || !m_handler)
        return;
    const Handler handler = m_handler; // the handler may register and unregister
    handler(entry->id);
}

} // namespace halvorane
