/*
 * Puts the displays to sleep and wakes them on Wayland through whichever compositor interface
 * answers: Mutter over D-Bus, KDE's Wayland protocol or sway's IPC. The factories at the end probe
 * each one and return null where it does not answer, so a backend that is handed out has replied
 * at least once. Each backend reads the sleep state as an optional and answers a request with a
 * future holding a result text. Mutter and KDE complete that future later from the event loop,
 * while sway has it ready on return.
 */
#include "Platform/CompositorPower.h"

#include "Platform/SwayIPC.h"
#include "Platform/WaylandConnection.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPromise>
#include <QScreen>
#include <QTimer>
#include <qpa/qplatformnativeinterface.h>

#include <wayland-client.h>

#include <algorithm>

#include "kde-dpms-client-protocol.h"

namespace halvorane {

namespace {

QFuture<QString> ready(const QString &result) { return QtFuture::makeReadyFuture(result); }

// Whether every display is asleep, from the on states of the outputs that tell theirs; absent when
// none tells.
std::optional<bool> allAsleep(const QList<bool> &outputsOn) {
    if (outputsOn.isEmpty())
        return std::nullopt;
    // One lit display is enough to count as awake: on and off give false, off and off give true.
    return !outputsOn.contains(true);
}

// Mutter's org.gnome.Mutter.DisplayConfig: the "PowerSaveMode" property (-1 unknown, 0 on,
// 1 standby, 2 suspend, 3 off).
class MutterPower : public CompositorPower {
public:
    MutterPower(QDBusConnection bus, std::chrono::milliseconds timeout) : m_bus(std::move(bus)), m_timeout(timeout) {}

    // Blocks until the reply or the time-out. An error, a time-out or a value that is not an int
    // all give an absent mode; the factory uses this as its probe.
    std::optional<int> mode() const {
        const QDBusMessage reply = m_bus.call(properties(QStringLiteral("Get")), QDBus::Block, int(m_timeout.count()));
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
            return std::nullopt;
        const QVariant value = reply.arguments().constFirst().value<QDBusVariant>().variant();
        if (value.typeId() != QMetaType::Int)
            return std::nullopt;
        return value.toInt();
    }

    std::optional<bool> areAsleep() const override {
        const std::optional<int> now = mode();
        // Any positive mode counts as asleep, so standby (1) and suspend (2) do as well as off
        // (3); -1 stays unknown.
        if (!now || *now < 0)
            return std::nullopt;
        return *now != 0;
    }

    QFuture<QString> setAsleep(bool asleep) override {
        QDBusMessage set = properties(QStringLiteral("Set"));
        set << QVariant::fromValue(QDBusVariant(asleep ? 3 : 0));
        // Shared because QPromise cannot be copied and both this method and the callback need it.
        // The callback holds nothing else, so it does not depend on this object still existing.
        auto promise = std::make_shared<QPromise<QString>>();
        promise->start();
        auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(set, int(m_timeout.count())));
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                         [promise](QDBusPendingCallWatcher *call) {
                             // The watcher has no parent and must delete itself; deleteLater()
                             // because it is still emitting its signal here.
                             call->deleteLater();
                             promise->addResult(call->isError() ? failed(call->error().message()) : succeeded());
                             promise->finish();
                         });
        return promise->future();
    }

private:
    // "Get" and "Set" both begin with the interface and the property name; setAsleep() appends the
    // value as the third argument.
    QDBusMessage properties(const QString &method) const {
        QDBusMessage message = QDBusMessage::createMethodCall(
            QStringLiteral("org.gnome.Mutter.DisplayConfig"), QStringLiteral("/org/gnome/Mutter/DisplayConfig"),
            QStringLiteral("org.freedesktop.DBus.Properties"), method);
        message << QStringLiteral("org.gnome.Mutter.DisplayConfig") << QStringLiteral("PowerSaveMode");
        return message;
    }

    QDBusConnection m_bus;
    std::chrono::milliseconds m_timeout;
};

// KDE's display power protocol: one object per output (Qt's screens), each telling whether it
// supports power control and its mode; a request is done when every supporting output reports
// the mode asked for.
class KDEPower : public QObject, public CompositorPower {
public:
    // Takes over the manager and destroys it in the destructor; the connection is only referenced
    // and must outlive this object.
    KDEPower(WaylandConnection &wayland, org_kde_kwin_dpms_manager *manager, std::chrono::milliseconds timeout)
        : m_wayland(wayland), m_manager(manager) {
        m_timeout.setSingleShot(true);
        m_timeout.setInterval(timeout);
        connect(&m_timeout, &QTimer::timeout, this,
                [this] { finish(failed(QStringLiteral("KDE display power: no answer in time"))); });
    }
    ~KDEPower() override {
        // The per-output objects are released first, then the manager that created them.
        for (Output &output : m_outputs)
            org_kde_kwin_dpms_release(output.dpms);
        org_kde_kwin_dpms_manager_destroy(m_manager);
    }

    // Whether an output of this session supports power control, once the compositor has told.
    bool isSupported() {
        follow();
        // The objects made by follow() know nothing until the compositor answers; the round trip
        // brings in their first events, so the flags below are real answers and not defaults.
        m_wayland.roundtrip();
        return std::any_of(m_outputs.cbegin(), m_outputs.cend(), [](const Output &o) { return o.supported; });
    }

    // Answers from the modes last reported, without asking the compositor. Outputs that lack power
    // control or have not told a mode are left out.
    std::optional<bool> areAsleep() const override {
        QList<bool> on;
        for (const Output &output : m_outputs)
            if (output.supported && output.mode)
                on.append(*output.mode == ORG_KDE_KWIN_DPMS_MODE_ON);
        return allAsleep(on);
    }

    QFuture<QString> setAsleep(bool asleep) override {
        // Picks up screens added since the last call, so that they receive the request too.
        follow();
        // Only one request can be pending; the older one gets its failure before the target and
        // the promise are replaced.
        finish(failed(QStringLiteral("KDE display power: replaced by a newer request")));
        m_target = asleep ? ORG_KDE_KWIN_DPMS_MODE_OFF : ORG_KDE_KWIN_DPMS_MODE_ON;
        m_pending = std::make_shared<QPromise<QString>>();
        m_pending->start();
        // Taken now because check() below may finish the request and drop the promise.
        QFuture<QString> future = m_pending->future();
        for (Output &output : m_outputs)
            if (output.supported)
                org_kde_kwin_dpms_set(output.dpms, m_target);
        m_wayland.flush();
        m_timeout.start();
        // Outputs already in the wanted mode may send no new event, so the request is also checked
        // here and can finish at once.
        check();
        return future;
    }

private:
    struct Output {
        org_kde_kwin_dpms *dpms = nullptr;
        bool supported = false;
        // Absent until the compositor reports a mode.
        std::optional<uint32_t> mode;
    };
    // One object for each of Qt's screens that has none yet; a screen that goes takes its own.
    void follow() {
        QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
        for (QScreen *screen : QGuiApplication::screens()) {
            if (m_outputs.contains(screen))
                continue;
            auto *output = static_cast<wl_output *>(native->nativeResourceForScreen("output", screen));
            // A screen without a Wayland output gets no entry, so the next call tries it again.
            if (!output)
                continue;
            Output &entry = m_outputs[screen];
            entry.dpms = org_kde_kwin_dpms_manager_get(m_manager, output);
            // The listener receives this object as its data and finds the entry through the dpms
            // pointer, as the hash is keyed by screen.
            org_kde_kwin_dpms_add_listener(entry.dpms, &listener, this);
            // The screen is already being destroyed, so its pointer serves only as a key. The
            // check follows because the lost output may have been the last one a request was
            // waiting for.
            connect(screen, &QObject::destroyed, this, [this, screen] {
                org_kde_kwin_dpms_release(m_outputs.take(screen).dpms);
                check();
            });
        }
    }

    // Completes the pending request once no supporting output differs from the target. An
    // unreported mode compares as different, so such an output is waited for.
    void check() {
        if (!m_pending)
            return;
        for (const Output &output : m_outputs)
            if (output.supported && output.mode != m_target)
                return;
        finish(succeeded());
    }

    // The one place where a request ends, whether by success, time-out or replacement. Without a
    // pending request it does nothing, so a repeated event cannot answer twice.
    void finish(const QString &result) {
        if (!m_pending)
            return;
        m_timeout.stop();
        m_pending->addResult(result);
        m_pending->finish();
        m_pending.reset();
    }

    // The supported and mode events only store their values; "done" closes a group of them and
    // triggers the check.
    static void supported(void *data, org_kde_kwin_dpms *dpms, uint32_t supported) {
        static_cast<KDEPower *>(data)->outputOf(dpms).supported = supported != 0;
    }
    static void mode(void *data, org_kde_kwin_dpms *dpms, uint32_t mode) {
        static_cast<KDEPower *>(data)->outputOf(dpms).mode = mode;
    }
    static void done(void *data, org_kde_kwin_dpms *) { static_cast<KDEPower *>(data)->check(); }
    // The order must match the protocol's events, since libwayland calls the entries by position.
    static constexpr org_kde_kwin_dpms_listener listener{supported, mode, done};

    // Relies on events arriving only for objects held in the hash; an entry must therefore never
    // be removed without releasing its object.
    Output &outputOf(org_kde_kwin_dpms *dpms) {
        for (Output &output : m_outputs)
            if (output.dpms == dpms)
                return output;
        Q_UNREACHABLE();
    }

    WaylandConnection &m_wayland;
    org_kde_kwin_dpms_manager *m_manager;
    QHash<QScreen *, Output> m_outputs;
    std::shared_ptr<QPromise<QString>> m_pending;
    // Only meaningful while a request is pending; each request sets it anew.
    uint32_t m_target = ORG_KDE_KWIN_DPMS_MODE_ON;
    QTimer m_timeout;
};

// sway's IPC: "output * dpms off|on", and each output's "dpms" state in get_outputs ("power"
// where a newer sway names it so).
class SwayPower : public CompositorPower {
public:
    explicit SwayPower(std::chrono::milliseconds timeout) : m_timeout(timeout) {}

    // Asks sway anew on each call; a missing or non-array reply is absent. The factory uses this
    // as its probe.
    std::optional<QJsonArray> outputs() const {
        const SwayIPC::Reply reply = SwayIPC::request(SwayIPC::getOutputs, {}, m_timeout);
        if (!reply.document || !reply.document->isArray())
            return std::nullopt;
        return reply.document->array();
    }

    std::optional<bool> areAsleep() const override {
        const std::optional<QJsonArray> all = outputs();
        if (!all)
            return std::nullopt;
        QList<bool> on;
        for (const QJsonValue &value : *all) {
            const QJsonObject output = value.toObject();
            // "power" wins when both keys are there. An output with neither, or with a value that
            // is not a boolean, has no say in the result.
            const QJsonValue state = output.contains(QLatin1String("power")) ? output.value(QLatin1String("power"))
                                                                             : output.value(QLatin1String("dpms"));
            if (state.isBool())
                on.append(state.toBool());
        }
        return allAsleep(on);
    }

    QFuture<QString> setAsleep(bool asleep) override {
        // The command runs before this returns, for up to the time-out, so the future is already
        // finished.
        const std::optional<QString> error =
            SwayIPC::run(asleep ? QStringLiteral("output * dpms off") : QStringLiteral("output * dpms on"), m_timeout);
        return ready(error ? failed(*error) : succeeded());
    }

private:
    std::chrono::milliseconds m_timeout;
};

} // namespace

// Results share one text form: "exit=0" for success, and "exit=1 stderr=" followed by the reason
// for failure.
QString CompositorPower::succeeded() { return QStringLiteral("exit=0"); }

QString CompositorPower::failed(const QString &error) { return QStringLiteral("exit=1 stderr=") + error; }

// Tries Mutter, then KDE if there is a Wayland connection, then sway. The result is null when none
// of them answers, so callers must check it.
std::unique_ptr<CompositorPower> CompositorPower::forWayland(QDBusConnection session, WaylandConnection *wayland) {
    if (std::unique_ptr<CompositorPower> power = mutter(std::move(session)))
        return power;
    if (wayland)
        if (std::unique_ptr<CompositorPower> power = kde(*wayland))
            return power;
    return sway();
}

std::unique_ptr<CompositorPower> CompositorPower::mutter(QDBusConnection bus, std::chrono::milliseconds timeout) {
    if (!bus.isConnected())
        return nullptr;
    auto power = std::make_unique<MutterPower>(std::move(bus), timeout);
    // Tests that a mode was read, not its value: -1 still selects Mutter, although areAsleep() is
    // then absent.
    return power->mode() ? std::move(power) : nullptr;
}

std::unique_ptr<CompositorPower> CompositorPower::kde(WaylandConnection &wayland, std::chrono::milliseconds timeout) {
    auto *manager = wayland.bind<org_kde_kwin_dpms_manager>(&org_kde_kwin_dpms_manager_interface, 1);
    if (!manager)
        return nullptr;
    // From here the backend owns the manager, so giving up on an unsupported session also destroys
    // it.
    auto power = std::make_unique<KDEPower>(wayland, manager, timeout);
    return power->isSupported() ? std::move(power) : nullptr;
}

std::unique_ptr<CompositorPower> CompositorPower::sway(std::chrono::milliseconds timeout) {
    // Without a socket there is no sway to ask, and the request is spared.
    if (!SwayIPC::socketPath())
        return nullptr;
    auto power = std::make_unique<SwayPower>(timeout);
    return power->outputs() ? std::move(power) : nullptr;
}

} // namespace halvorane
