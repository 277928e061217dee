#include "TVKit/TVStore.h"

#include "Platform/UserDefaults.h"
#include "TVKit/AndroidTVError.h"
#include "TVKit/AndroidTVPairing.h"
#include "TVKit/LGWebOSError.h"
#include "TVKit/LGWebOSSession.h"
#include "TVKit/NetworkLog.h"
#include "TVKit/TVRemoteControl.h"
#include "TVKit/UPnPRenderingControl.h"

#include <QCoreApplication>
#include <QPointer>
#include <limits>

namespace halvorane {

namespace {

const QString selectedTVKey = QStringLiteral("selectedTV");
const QString volumeRecordPrefix = QStringLiteral("volumeRecord.");
const QString androidRemotePrefix = QStringLiteral("androidRemote.");

QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// Volumes read from a TV are 64-bit numbers: sums stop at the ends of the range.
qint64 saturatingAdd(qint64 a, qint64 b) {
    qint64 sum = 0;
    if (!__builtin_add_overflow(a, b, &sum))
        return sum;
    return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
}

qint64 clampVolume(qint64 volume) { return std::clamp<qint64>(volume, 0, 100); }

} // namespace

TVStore::Status TVStore::Status::reachable(std::optional<qint64> volume, std::optional<bool> muted) {
    Status status(Kind::reachable);
    status.m_volume = volume;
    status.m_muted = muted;
    return status;
}

TVStore::Status TVStore::Status::unreachable(QString failure) {
    Status status(Kind::unreachable);
    status.m_failure = std::move(failure);
    return status;
}

QString TVStore::Status::text() const {
    switch (m_kind) {
    case Kind::reachable:
        return QStringLiteral("reachable volume=") + (m_volume ? QString::number(*m_volume) : QStringLiteral("?"))
               + QStringLiteral(" muted=") + (m_muted ? boolText(*m_muted) : QStringLiteral("?"));
    case Kind::unreachable: return QStringLiteral("unreachable (") + m_failure + QStringLiteral(")");
    case Kind::notConfigured: return QStringLiteral("notConfigured");
    case Kind::checking: return QStringLiteral("checking");
    }
    return {};
}

QString TVStore::rawValue(VolumeRecord record) {
    switch (record) {
    case VolumeRecord::works: return QStringLiteral("works");
    case VolumeRecord::ignored: return QStringLiteral("ignored");
    case VolumeRecord::failed: return QStringLiteral("failed");
    }
    return {};
}

std::optional<TVStore::VolumeRecord> TVStore::volumeRecordFromRawValue(const QString &raw) {
    for (const auto record : {VolumeRecord::works, VolumeRecord::ignored, VolumeRecord::failed}) {
        if (rawValue(record) == raw)
            return record;
    }
    return std::nullopt;
}

TVStore::TVStore(UserDefaults &defaults, MakeControl makeControl, MakeKeyControl makeKeyControl, QObject *parent)
    : QObject(parent), m_defaults(defaults), m_makeControl(std::move(makeControl))
    , m_makeKeyControl(std::move(makeKeyControl)) {
    const auto stored = m_defaults.data(selectedTVKey);
    if (!stored)
        return;
    if (auto identity = TVIdentity::decoded(*stored)) {
        setSelected(std::move(identity));
        setStatus(Status::checking());
    }
}

TVStore::~TVStore() = default;

void TVStore::setSelected(std::optional<TVIdentity> selected) {
    const bool differs = !(m_selected == selected);
    assign(m_selected, std::move(selected), &TVStore::selectedChanged);
    if (differs)
        setIsRefused(false);
}

void TVStore::setStatus(Status status) {
    const bool differs = !(m_status == status);
    assign(m_status, std::move(status), &TVStore::statusChanged);
    switch (m_status.kind()) {
    case Status::Kind::reachable:
    case Status::Kind::notConfigured: assign(m_isNotAnswering, false, &TVStore::isNotAnsweringChanged); break;
    case Status::Kind::unreachable: assign(m_isNotAnswering, true, &TVStore::isNotAnsweringChanged); break;
    case Status::Kind::checking: break;
    }
    if (differs)
        networkLog().info(QStringLiteral("TV status: ") + m_status.text());
}

TVFeatures TVStore::features() const { return m_selected ? m_selected->tvFeatures() : TVFeatures(); }

std::optional<TVStore::VolumeRecord> TVStore::volumeRecord() const {
    if (!m_selected)
        return std::nullopt;
    const auto raw = m_defaults.string(volumeRecordPrefix + m_selected->udn);
    return raw ? volumeRecordFromRawValue(*raw) : std::nullopt;
}

void TVStore::recordVolume(VolumeRecord record) {
    if (m_selected)
        m_defaults.setString(volumeRecordPrefix + m_selected->udn, rawValue(record));
}

void TVStore::selectTV(TVIdentity identity) {
    identity.androidRemote = m_defaults.string(androidRemotePrefix + identity.udn);
    if (!m_selected || m_selected->udn != identity.udn)
        setCanAddRemote(false);
    if (m_selected
        && (m_selected->udn != identity.udn || m_selected->host != identity.host || m_selected->driver != identity.driver))
        dropKeyControl();
    setSelected(identity);
    m_defaults.setData(selectedTVKey, identity.encoded());
    if (onSelectionChange)
        onSelectionChange();
}

void TVStore::dropKeyControl() {
    if (m_managesVolume)
        setManagesVolume(std::nullopt);
    if (!m_keyControl)
        return;
    // The disconnect runs on its own; the coroutine keeps the controller alive until it is done.
    [](std::shared_ptr<VolumeKeyControl> control) -> QCoro::Task<> { co_await control->disconnect(); }(
        std::exchange(m_keyControl, nullptr));
}

QCoro::Task<> TVStore::cancelPairing() {
    auto pairing = std::exchange(m_pairingSession, nullptr);
    auto lg = std::exchange(m_lgPairing, nullptr);
    if (!pairing && !lg && !m_pendingPairing)
        co_return;
    setPendingPairing(std::nullopt);
    if (pairing) {
        pairing->setFinishedByUs(true);
        co_await pairing->end(TypedError<AndroidTVError>(AndroidTVError::noResponse));
    }
    if (lg) {
        lg->cancelTask();
        lg->closeSession(TypedError<LGWebOSError>(LGWebOSError::noResponse));
    }
    networkLog().info(QStringLiteral("TV pairing cancelled"));
}

// MARK: volume and mute

std::shared_ptr<VolumeKeyControl> TVStore::keyControl(const TVIdentity &identity) {
    if (m_keyControl)
        return m_keyControl;
    auto control = m_makeKeyControl ? m_makeKeyControl(identity) : nullptr;
    if (!control)
        return nullptr;
    m_keyControl = control;
    // Reports may come from any thread; each is handed to the main thread, and dropped once the
    // store is gone.
    control->observeVolumeReports([store = QPointer<TVStore>(this)](const KeyVolumeState &state) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [store, state] {
                if (store)
                    store->applyKeyVolumeState(state);
            },
            Qt::QueuedConnection);
    });
    return control;
}

std::shared_ptr<TVRemoteControl> TVStore::keyRemote() {
    if (!m_selected)
        return nullptr;
    return std::dynamic_pointer_cast<TVRemoteControl>(keyControl(*m_selected));
}

void TVStore::applyKeyVolumeState(const KeyVolumeState &state) {
    if (!m_selected || m_selected->tvFeatures().testFlag(TVFeature::absoluteVolume))
        return;
    setStatus(Status::reachable(state.volume, state.muted));
    setManagesVolume(state.managesVolume);
}

QCoro::Task<TVStore::VolumeReading> TVStore::readVolumeAndMute(const TVIdentity &identity) {
    const auto control = m_makeControl(identity);
    const qint64 volume = co_await control->readVolume();
    const bool muted = co_await control->readMute();
    co_return VolumeReading{volume, muted};
}

QCoro::Task<qint64> TVStore::readAbsoluteVolume(TVIdentity identity) {
    const VolumeReading reading = co_await readVolumeAndMute(identity);
    setStatus(Status::reachable(reading.volume, reading.muted));
    co_return reading.volume;
}

QCoro::Task<> TVStore::refreshStatus() {
    if (!m_selected)
        co_return;
    const TVIdentity identity = *m_selected;
    try {
        if (auto control = keyControl(identity)) {
            const KeyVolumeState state = co_await control->keyVolumeState();
            if (isStillSelected(identity))
                applyKeyVolumeState(state);
        } else {
            const VolumeReading reading = co_await readVolumeAndMute(identity);
            if (isStillSelected(identity))
                setStatus(Status::reachable(reading.volume, reading.muted));
        }
    } catch (const Error &error) {
        networkLog().error(QStringLiteral("TV status check failed: ") + error.message());
        if (isStillSelected(identity))
            noteVolumeError(error);
    }
}

QCoro::Task<> TVStore::setTVVolume(qint64 volume) {
    if (!m_selected || !features().testFlag(TVFeature::absoluteVolume))
        co_return;
    setVolumeTarget(volume);
    setPendingSteps(0);
    co_await runVolumeWriter();
}

QCoro::Task<> TVStore::stepTVVolume(qint64 step) {
    if (m_selected) {
        if (auto control = keyControl(*m_selected)) {
            try {
                co_await stepWithKeys(step, control);
                noteKeyDelivered();
            } catch (const Error &error) {
                noteKeyFailed(QStringLiteral("TV volume key failed: "), error);
            }
            co_return;
        }
    }
    if (m_volumeTarget)
        setVolumeTarget(saturatingAdd(*m_volumeTarget, step));
    else
        setPendingSteps(saturatingAdd(m_pendingSteps, step));
    co_await runVolumeWriter();
}

QCoro::Task<> TVStore::stepWithKeys(qint64 step, std::shared_ptr<VolumeKeyControl> control) {
    const bool up = step > 0;
    const quint64 presses = up ? static_cast<quint64>(step) : 0 - static_cast<quint64>(step);
    for (quint64 press = 0; press < presses; ++press)
        co_await control->stepVolume(up);
}

void TVStore::noteKeyDelivered() {
    recordVolume(VolumeRecord::works);
    if (m_status.kind() != Status::Kind::reachable)
        setStatus(Status::reachable(std::nullopt, std::nullopt));
}

void TVStore::noteKeyFailed(const QString &what, const Error &error) {
    networkLog().error(what + error.message());
    recordVolume(VolumeRecord::failed);
    setStatus(Status::unreachable(error.message()));
}

QCoro::Task<> TVStore::toggleTVMute() {
    if (m_selected) {
        if (auto control = keyControl(*m_selected)) {
            try {
                co_await control->toggleMute();
                noteKeyDelivered();
            } catch (const Error &error) {
                noteKeyFailed(QStringLiteral("TV mute key failed: "), error);
            }
            co_return;
        }
    }
    co_await toggleMuteAbsolute(QStringLiteral("toggle mute"));
}

QCoro::Task<> TVStore::toggleMuteAbsolute(QString label) {
    if (!m_selected)
        co_return;
    const TVIdentity identity = *m_selected;
    try {
        const auto control = m_makeControl(identity);
        const bool muted = co_await control->readMute();
        co_await control->writeMute(!muted);
        setIsRefused(false);
        co_await readAbsoluteVolume(m_selected.value_or(identity));
    } catch (const Error &error) {
        networkLog().error(QStringLiteral("TV ") + label + QStringLiteral(" failed: ") + error.message());
        noteVolumeError(error);
    }
}

void TVStore::noteVolumeError(const Error &error) {
    if (dynamic_cast<const TVRefused *>(&error))
        setIsRefused(true);
    else
        setStatus(Status::unreachable(error.message()));
}

bool TVStore::isStillSelected(const TVIdentity &identity) const {
    return m_selected && m_selected->udn == identity.udn && m_selected->host == identity.host;
}

void TVStore::endVolumeWrite() {
    setIsWritingVolume(false);
    setVolumeBase(std::nullopt);
}

void TVStore::abandonVolumeWrite() {
    setVolumeTarget(std::nullopt);
    setPendingSteps(0);
    endVolumeWrite();
}

std::optional<qint64> TVStore::takeVolumeTarget() {
    const auto target = m_volumeTarget;
    if (target)
        setVolumeTarget(std::nullopt);
    return target ? std::optional(clampVolume(*target)) : std::nullopt;
}

QCoro::Task<std::optional<qint64>> TVStore::nextVolumeTarget(std::shared_ptr<VolumeControl> control) {
    if (m_volumeTarget)
        co_return takeVolumeTarget();
    if (m_pendingSteps == 0)
        co_return std::nullopt;
    if (!m_volumeBase) {
        const qint64 base = co_await control->readVolume();
        setVolumeBase(base);
        if (m_volumeTarget)
            co_return takeVolumeTarget();
        if (m_pendingSteps == 0)
            co_return std::nullopt;
    }
    const qint64 next = clampVolume(saturatingAdd(*m_volumeBase, m_pendingSteps));
    setPendingSteps(0);
    co_return next;
}

QCoro::Task<> TVStore::runVolumeWriter() {
    if (m_isWritingVolume)
        co_return;
    if (!m_selected) {
        setVolumeTarget(std::nullopt);
        setPendingSteps(0);
        co_return;
    }
    setIsWritingVolume(true);
    const TVIdentity identity = *m_selected;
    const auto control = m_makeControl(identity);
    std::optional<qint64> lastWritten;
    try {
        for (;;) {
            const auto next = co_await nextVolumeTarget(control);
            if (!isStillSelected(identity))
                break;
            if (next) {
                co_await control->writeVolume(*next);
                if (!isStillSelected(identity))
                    break;
                setIsRefused(false);
                setVolumeBase(*next);
                if (m_status.kind() == Status::Kind::reachable)
                    setStatus(Status::reachable(*next, m_status.muted()));
                lastWritten = *next;
                continue;
            }
            const VolumeReading reading = co_await readVolumeAndMute(identity);
            if (!isStillSelected(identity))
                break;
            setStatus(Status::reachable(reading.volume, reading.muted));
            setVolumeBase(reading.volume);
            if (lastWritten && *lastWritten != reading.volume)
                networkLog().error(QStringLiteral("TV volume not applied: wrote %1, TV reports %2")
                                       .arg(*lastWritten)
                                       .arg(reading.volume));
            if (lastWritten)
                recordVolume(*lastWritten == reading.volume ? VolumeRecord::works : VolumeRecord::ignored);
            if (!m_volumeTarget && m_pendingSteps == 0) {
                endVolumeWrite();
                co_return;
            }
            lastWritten.reset();
        }
    } catch (const Error &error) {
        networkLog().error(QStringLiteral("TV volume write failed: ") + error.message());
        if (isStillSelected(identity)) {
            setVolumeTarget(std::nullopt);
            setPendingSteps(0);
            recordVolume(VolumeRecord::failed);
            noteVolumeError(error);
            endVolumeWrite();
            co_return;
        }
    }
    // Another TV was chosen while this run waited: it touches nothing of the new one.
    abandonVolumeWrite();
}

} // namespace halvorane
