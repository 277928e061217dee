#include "TVKit/TVStore.h"

#include "Platform/UserDefaults.h"
#include "TVKit/AndroidTV/AndroidTVError.h"
#include "TVKit/AndroidTV/AndroidTVIdentification.h"
#include "TVKit/AndroidTV/AndroidTVPairing.h"
#include "TVKit/AndroidTV/AndroidTVRemote.h"
#include "TVKit/BonjourHostFinder.h"
#include "TVKit/ClientAppName.h"
#include "TVKit/DriverProbes.h"
#include "TVKit/LGWebOS/LGWebOSError.h"
#include "TVKit/LGWebOS/LGWebOSSession.h"
#include "TVKit/NetworkLog.h"
#include "TVKit/Sony/SonyError.h"
#include "TVKit/TVDrivers.h"
#include "TVKit/TVError.h"
#include "TVKit/TVIdentifier.h"
#include "TVKit/TVRemoteControl.h"
#include "TVKit/TVSecrets.h"
#include "TVKit/UPnP/UPnPRenderingControl.h"

#include <QCoreApplication>
#include <QPointer>
#include <limits>

namespace halvorane {

namespace {

const QString selectedTVKey = QStringLiteral("selectedTV");
const QString volumeRecordPrefix = QStringLiteral("volumeRecord.");
const QString androidRemotePrefix = QStringLiteral("androidRemote.");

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
        return QStringLiteral("reachable volume=") + (m_volume ? QString::number(*m_volume) : QStringLiteral("?")) +
               QStringLiteral(" muted=") + (m_muted ? logText(*m_muted) : QStringLiteral("?"));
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
    : QObject(parent), m_defaults(defaults), m_makeControl(std::move(makeControl)),
      m_makeKeyControl(std::move(makeKeyControl)) {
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
    if (m_selected &&
        (m_selected->udn != identity.udn || m_selected->host != identity.host || m_selected->driver != identity.driver))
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
    [](std::shared_ptr<VolumeKeyControl> control) -> QCoro::Task<> {
        co_await control->disconnect();
    }(std::exchange(m_keyControl, nullptr));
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

// ---- Status check and relocation ----

QCoro::Task<> TVStore::refreshStatus() {
    if (!m_selected) {
        setStatus(Status::notConfigured());
        co_return;
    }
    if (m_status.kind() != Status::Kind::reachable)
        setStatus(Status::checking());
    const TVIdentity identity = *m_selected;
    QString firstFailure;
    try {
        co_await checkTV(identity);
        co_return;
    } catch (const Error &error) {
        firstFailure = error.message();
    }
    networkLog().info(QStringLiteral("TV not answering at ") + identity.host + QStringLiteral(": ") + firstFailure);
    const bool moved = co_await relocateSelectedTV();
    if (moved && m_selected) {
        std::optional<QString> secondFailure;
        try {
            co_await checkTV(*m_selected);
        } catch (const Error &error) {
            secondFailure = error.message();
        }
        if (secondFailure)
            setStatus(Status::unreachable(*secondFailure));
        co_return;
    }
    setStatus(Status::unreachable(firstFailure));
}

QCoro::Task<> TVStore::checkTV(TVIdentity identity) {
    if (const std::shared_ptr<VolumeKeyControl> control = keyControl(identity)) {
        const KeyVolumeState state = co_await control->keyVolumeState();
        applyKeyVolumeState(state);
        co_return;
    }
    co_await readAbsoluteVolume(identity);
}

QCoro::Task<bool> TVStore::relocateSelectedTV() {
    if (!m_selected)
        co_return false;
    const TVIdentity stored = *m_selected;
    const auto newHost = co_await relocateTV(stored);
    if (!newHost)
        co_return false;
    std::optional<TVIdentity> confirmed;
    try {
        confirmed = co_await TVIdentifier::confirmTV(stored, *newHost, probes());
    } catch (const Error &error) {
        networkLog().error(QStringLiteral("TV relocate rejected: ") + *newHost + QStringLiteral(": ") +
                           error.message());
        co_return false;
    }
    selectTV(*confirmed);
    networkLog().info(QStringLiteral("TV relocated: ") + stored.host + QStringLiteral(" → ") + *newHost);
    co_return true;
}

QCoro::Task<std::optional<QString>> TVStore::relocateTV(TVIdentity identity) {
    const TVDriver &family = TVDrivers::of(identity.driver);
    std::optional<QString> found;
    if (identity.bonjourName) {
        BonjourHostFinder finder(*identity.bonjourName, family.relocationServiceType, bonjour());
        const auto host = co_await finder.run(m_relocationSearchTimeout);
        if (host && *host != identity.host)
            found = host;
    }
    if (!found && family.relocate)
        found = co_await family.relocate(identity);
    if (!found)
        networkLog().info(QStringLiteral("TV relocate: no new address for ") + identity.tvDisplayName());
    co_return found;
}

// ---- Choosing and pairing ----

namespace {

QString shownName(const QString &friendlyName) {
    return friendlyName.startsWith(QLatin1String("[TV] ")) ? friendlyName.mid(5) : friendlyName;
}

QString pairingStartedLine(const QString &host, bool keyboardRemoteOnly) {
    QString line = QStringLiteral("TV pairing started: ") + host;
    if (keyboardRemoteOnly)
        line += QStringLiteral(" (keyboard remote only)");
    return line;
}

QString sonyKeysLine(const std::optional<QMap<QString, QString>> &codes) {
    if (!codes)
        return QStringLiteral("Sony remote keys: no list, basic keys only");
    return QStringLiteral("Sony remote keys: ") + QString::number(codes->size()) + QStringLiteral(" from the TV");
}

TVIdentity pairedRecord(const TVStore::PendingPairing &pending, QString udn, TVDriverKind driver, int controlPort) {
    TVIdentity identity;
    identity.udn = std::move(udn);
    identity.friendlyName = pending.name;
    identity.host = pending.host;
    identity.controlPort = controlPort;
    identity.bonjourName = pending.bonjourName;
    identity.driver = driver;
    return identity;
}

} // namespace

Bonjour &TVStore::bonjour() const { return m_bonjour ? *m_bonjour : Bonjour::shared(); }

DriverProbes &TVStore::probes() const { return m_probes ? *m_probes : DriverProbes::shared(); }

QCoro::Task<std::optional<QString>> TVStore::chooseTV(QString host, std::optional<QString> bonjourName) {
    co_await cancelPairing();
    setPairingProblem(std::nullopt);
    try {
        const TVIdentifier::Result result = co_await TVIdentifier::identifyAnyTV(host, bonjourName, probes());
        if (const auto *identity = std::get_if<TVIdentity>(&result)) {
            deleteTVSecret(QStringLiteral("samsung:") + identity->udn);
            co_await finishChoosing(*identity);
        } else {
            const TVDriverKind kind = std::get<TVIdentifier::NeedsPairing>(result).kind;
            switch (TVDrivers::of(kind).pairing) {
            case TVPairing::sonyKey: co_await startSonyKeyPairing(host, bonjourName); break;
            case TVPairing::lgApproval: co_await startLGPairing(host, bonjourName); break;
            case TVPairing::androidTVCode:
            case TVPairing::none: co_await startAndroidTVPairing(host, bonjourName, std::nullopt); break;
            }
        }
    } catch (const Error &error) {
        networkLog().error(QStringLiteral("TV choose failed: host=") + host + QStringLiteral(": ") + error.message());
        co_return error.message();
    }
    co_return std::nullopt;
}

QCoro::Task<> TVStore::finishChoosing(TVIdentity identity) {
    selectTV(identity);
    networkLog().info(QStringLiteral("TV chosen: ") + shownName(identity.friendlyName) + QStringLiteral(" host=") +
                      identity.host + QStringLiteral(" driver=") + TVDriverKindInfo::rawValue(identity.driver));
    co_await refreshStatus();
}

QCoro::Task<> TVStore::startSonyKeyPairing(QString host, std::optional<QString> bonjourName) {
    const bool offersRemote = co_await offersAndroidTVRemote(host);
    setPendingPairing(PendingPairing{bonjourName.value_or(host), host, bonjourName, PendingPairing::Method::key,
                                     offersRemote, false});
    networkLog().info(QStringLiteral("TV pairing started (Sony key): ") + host +
                      QStringLiteral(", Google TV remote offered: ") + logText(offersRemote));
}

QCoro::Task<> TVStore::startLGPairing(QString host, std::optional<QString> bonjourName) {
    const std::shared_ptr<LGWebOSSession> session = makeLGSession(host);
    co_await session->connect(std::nullopt, true);
    m_lgPairing = session;
    const PendingPairing pending{bonjourName.value_or(host),         host,  bonjourName,
                                 PendingPairing::Method::acceptOnTV, false, false};
    setPendingPairing(pending);
    networkLog().info(QStringLiteral("TV pairing started (LG): ") + host);
    awaitLGApproval(session, pending);
}

QCoro::Task<> TVStore::awaitLGApproval(std::shared_ptr<LGWebOSSession> session, PendingPairing pending) {
    QPointer<TVStore> self(this);
    std::optional<LGWebOSSession::Pairing> pairing;
    std::optional<QString> failure;
    try {
        pairing = co_await session->awaitPairing();
    } catch (const Error &error) {
        failure = error.message();
    }
    if (!self || m_lgPairing != session)
        co_return; // cancelled or replaced meanwhile: the answer is dropped
    m_lgPairing = nullptr;
    if (failure) {
        setPendingPairing(std::nullopt);
        setPairingProblem(*failure);
        session->cancelTask();
        session->closeSession(TypedError<LGWebOSError>(LGWebOSError::noResponse));
        networkLog().error(QStringLiteral("TV pairing failed (LG): ") + *failure);
        co_return;
    }
    session->cancelTask();
    session->closeSession(TypedError<LGWebOSError>(LGWebOSError::noResponse));
    const QString udn = pairing->fingerprint.value_or(QStringLiteral("lg:") + pending.host);
    if (!saveTVSecret(pairing->clientKey, udn)) {
        // Without its key the TV would ask again on every connection: the pairing did not work.
        const QString problem = errorMessage(TVError::secretNotSaved);
        setPendingPairing(std::nullopt);
        setPairingProblem(problem);
        networkLog().error(QStringLiteral("TV pairing failed (LG): ") + problem);
        co_return;
    }
    TVIdentity identity = pairedRecord(pending, udn, TVDriverKind::lgWebOS, pairing->port);
    identity.manufacturer = QStringLiteral("LG Electronics");
    identity.pinnedCertificate = pairing->fingerprint;
    co_await finishChoosing(identity);
    // A pairing started while the TV was being checked is not this one's to clear.
    if (self && m_pendingPairing == pending && !m_lgPairing && !m_pairingSession)
        setPendingPairing(std::nullopt);
}

QCoro::Task<> TVStore::startAndroidTVPairing(QString host, std::optional<QString> bonjourName,
                                             std::optional<QString> remoteName) {
    const std::shared_ptr<AndroidTVPairing> session = makeAndroidTVPairing(host);
    co_await session->start(clientAppName());
    m_pairingSession = session;
    setPendingPairing(PendingPairing{remoteName.value_or(bonjourName.value_or(host)), host, bonjourName,
                                     PendingPairing::Method::code, false, remoteName.has_value()});
    networkLog().info(pairingStartedLine(host, remoteName.has_value()));
    watchPairingEnd(session);
}

QCoro::Task<> TVStore::watchPairingEnd(std::shared_ptr<AndroidTVPairing> session) {
    QPointer<TVStore> self(this);
    const std::optional<QString> reason = co_await session->waitUntilClosedByTV();
    if (!self || !reason || m_pairingSession != session)
        co_return;
    m_pairingSession = nullptr;
    setPendingPairing(std::nullopt);
    setPairingProblem(*reason);
    networkLog().info(QStringLiteral("TV pairing closed by the TV"));
}

QCoro::Task<std::optional<QString>> TVStore::submitPairingCode(QString code) {
    if (!m_pairingSession || !m_pendingPairing)
        co_return errorMessage(AndroidTVError::noResponse);
    const std::shared_ptr<AndroidTVPairing> session = m_pairingSession;
    const PendingPairing pending = *m_pendingPairing;
    QString fingerprint;
    std::optional<QString> failure;
    try {
        fingerprint = co_await session->finish(code);
    } catch (const Error &error) {
        const auto *android = dynamic_cast<const TypedError<AndroidTVError> *>(&error);
        if (android && android->kind() == AndroidTVError::wrongCode) {
            networkLog().info(QStringLiteral("TV pairing: code doesn't match"));
            co_return error.message();
        }
        failure = error.message();
    }
    if (failure) {
        m_pairingSession = nullptr;
        setPendingPairing(std::nullopt);
        networkLog().error(QStringLiteral("TV pairing failed: ") + *failure);
        co_return failure;
    }
    m_pairingSession = nullptr;
    setPendingPairing(std::nullopt);
    if (pending.addsRemote) {
        keyboardRemoteAdded(fingerprint, pending.host);
        co_return std::nullopt;
    }
    co_await finishChoosing(pairedRecord(pending, fingerprint, TVDriverKind::androidTV, 6466));
    adoptRemoteDeviceInfo();
    co_return std::nullopt;
}

std::shared_ptr<LGWebOSSession> TVStore::makeLGSession(const QString &host) const {
    if (m_makeLGSession)
        return m_makeLGSession(host);
    return std::make_shared<LGWebOSSession>(host, std::nullopt, std::nullopt);
}

std::shared_ptr<AndroidTVPairing> TVStore::makeAndroidTVPairing(const QString &host) const {
    if (m_makeAndroidTVPairing)
        return m_makeAndroidTVPairing(host);
    return std::make_shared<AndroidTVPairing>(host);
}

void TVStore::keyboardRemoteAdded(const QString &fingerprint, const QString &host) {
    if (!m_selected || m_selected->host != host)
        return;
    m_defaults.setString(androidRemotePrefix + m_selected->udn, fingerprint);
    setCanAddRemote(false);
    selectTV(*m_selected);
    networkLog().info(QStringLiteral("Keyboard remote added: ") + shownName(m_selected->friendlyName));
}

void TVStore::adoptRemoteDeviceInfo() {
    const auto remote = std::dynamic_pointer_cast<AndroidTVRemote>(m_keyControl);
    if (!m_selected || !remote)
        return;
    const QString model = remote->model();
    const QString vendor = remote->vendor();
    if (model.isEmpty() && vendor.isEmpty())
        return;
    TVIdentity identity = *m_selected;
    identity.manufacturer = vendor;
    identity.modelName = model;
    selectTV(identity);
}

// ---- Keyboard remote ----

namespace {

bool offersKeyboardRemote(const TVIdentity &identity) {
    switch (TVDrivers::of(identity.driver).keyboardRemote) {
    case KeyboardRemoteOffer::never: return false;
    case KeyboardRemoteOffer::withoutRemoteKeys: return !identity.tvFeatures().testFlag(TVFeature::remoteKeys);
    case KeyboardRemoteOffer::always: return true;
    }
    return false;
}

} // namespace

QCoro::Task<> TVStore::refreshCanAddRemote() {
    if (!m_selected) {
        setCanAddRemote(false);
        co_return;
    }
    const TVIdentity chosen = *m_selected;
    if (chosen.androidRemote || !offersKeyboardRemote(chosen)) {
        setCanAddRemote(false);
        co_return;
    }
    QPointer<TVStore> self(this);
    const bool offered = co_await offersAndroidTVRemote(chosen.host);
    if (self && m_selected && m_selected->udn == chosen.udn)
        setCanAddRemote(offered);
}

QCoro::Task<std::optional<QString>> TVStore::addKeyboardRemote() {
    if (!m_selected)
        co_return std::nullopt;
    const TVIdentity chosen = *m_selected;
    co_await cancelPairing();
    setPairingProblem(std::nullopt);
    std::optional<QString> failure;
    try {
        co_await startAndroidTVPairing(chosen.host, chosen.bonjourName, shownName(chosen.friendlyName));
    } catch (const Error &error) {
        failure = error.message();
    }
    if (failure)
        networkLog().error(QStringLiteral("TV pairing failed: ") + *failure);
    co_return failure;
}

QCoro::Task<> TVStore::removeKeyboardRemote() {
    if (!m_selected)
        co_return;
    m_defaults.remove(androidRemotePrefix + m_selected->udn);
    dropKeyControl();
    selectTV(*m_selected);
    networkLog().info(QStringLiteral("Keyboard remote removed: ") + shownName(m_selected->friendlyName));
    co_await refreshCanAddRemote();
}

// ---- Sony key pairing ----

QCoro::Task<std::optional<QString>> TVStore::submitSonyKey(QString key) {
    if (!m_pendingPairing || m_pendingPairing->method != PendingPairing::Method::key)
        co_return errorMessage(SonyError::cancelled);
    const PendingPairing pending = *m_pendingPairing;
    QPointer<TVStore> self(this);
    DriverProbes &driver = probes();
    SonyBravia::Identification identified;
    SonyBravia::SystemInformation information;
    std::optional<QString> failure;
    try {
        identified = co_await driver.identifySony(pending.host);
        information = co_await driver.sonySystemInformation(identified.link, key);
    } catch (const Error &error) {
        failure = error.message();
    }
    if (failure) {
        networkLog().error(QStringLiteral("TV pairing failed (Sony): ") + *failure);
        co_return failure;
    }
    std::optional<QMap<QString, QString>> codes;
    try {
        codes = co_await driver.sonyRemoteControllerInfo(identified.link, key);
    } catch (const Error &) {
    }
    networkLog().info(sonyKeysLine(codes));
    if (!self || m_pendingPairing != pending)
        co_return errorMessage(SonyError::cancelled);
    const QString udn = QStringLiteral("sony:") + information.identifier;
    if (!saveTVSecret(key, udn)) {
        const QString problem = errorMessage(TVError::secretNotSaved);
        networkLog().error(QStringLiteral("TV pairing failed (Sony): ") + problem);
        co_return problem;
    }
    setPendingPairing(std::nullopt);
    TVIdentity identity = pairedRecord(pending, udn, TVDriverKind::sony, identified.link.fingerprint ? 443 : 80);
    identity.manufacturer = QStringLiteral("Sony");
    identity.modelName = information.model;
    identity.pinnedCertificate = identified.link.fingerprint;
    identity.sonyCodes = codes;
    co_await finishChoosing(identity);
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> TVStore::pairWithAndroidTVRemoteInstead() {
    if (!m_pendingPairing || m_pendingPairing->method != PendingPairing::Method::key)
        co_return std::nullopt;
    const PendingPairing pending = *m_pendingPairing;
    std::optional<QString> failure;
    try {
        co_await startAndroidTVPairing(pending.host, pending.bonjourName, std::nullopt);
    } catch (const Error &error) {
        failure = error.message();
    }
    if (failure)
        networkLog().error(QStringLiteral("TV pairing failed: ") + *failure);
    co_return failure;
}

} // namespace halvorane
