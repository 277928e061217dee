#pragma once
// The main-thread store of the chosen TV: which TV is chosen and how it is doing, persisted in the
// user defaults, and the one entry through which the rest of the program pairs, checks and commands
// it. Observable: every field notifies only when it really changes. Operations never throw to their
// callers; failures end in the log, `status`, `isRefused` and the per-TV volume record. An operation
// whose store is destroyed while it waits ends there, touching nothing (a text answer is then none).

#include "TVKit/TVFeatures.h"
#include "TVKit/TVIdentity.h"
#include "TVKit/TVRemoteControl.h"
#include "TVKit/VolumeControl.h"
#include "TVKit/VolumeKeyControl.h"

#include <QCoroTask>
#include <QObject>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace halvorane {

class Bonjour;
class DriverProbes;
class Error;
class TVPairingFlow;
class UserDefaults;

class TVStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::optional<halvorane::TVIdentity> selected READ selected NOTIFY selectedChanged)
    Q_PROPERTY(halvorane::TVStore::Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(bool isNotAnswering READ isNotAnswering NOTIFY isNotAnsweringChanged)
    Q_PROPERTY(bool isRefused READ isRefused NOTIFY isRefusedChanged)
    Q_PROPERTY(bool canAddRemote READ canAddRemote NOTIFY canAddRemoteChanged)
    Q_PROPERTY(std::optional<halvorane::TVStore::PendingPairing> pendingPairing READ pendingPairing NOTIFY
                   pendingPairingChanged)
    Q_PROPERTY(std::optional<bool> managesVolume READ managesVolume NOTIFY managesVolumeChanged)
    Q_PROPERTY(std::optional<QString> pairingProblem READ pairingProblem NOTIFY pairingProblemChanged)
    Q_PROPERTY(std::optional<qint64> volumeTarget READ volumeTarget NOTIFY volumeTargetChanged)
    Q_PROPERTY(qint64 pendingSteps READ pendingSteps NOTIFY pendingStepsChanged)
    Q_PROPERTY(std::optional<qint64> volumeBase READ volumeBase NOTIFY volumeBaseChanged)
    Q_PROPERTY(bool isWritingVolume READ isWritingVolume NOTIFY isWritingVolumeChanged)

public:
    using MakeControl = std::function<std::shared_ptr<VolumeControl>(const TVIdentity &)>;
    using MakeKeyControl = std::function<std::shared_ptr<VolumeKeyControl>(const TVIdentity &)>;

    // What the last contact with the chosen TV found.
    class Status {
    public:
        enum class Kind { reachable, unreachable, notConfigured, checking };

        static Status reachable(std::optional<qint64> volume, std::optional<bool> muted);
        static Status unreachable(QString failure);
        static Status notConfigured() { return Status(Kind::notConfigured); }
        static Status checking() { return Status(Kind::checking); }
        Status() : Status(Kind::notConfigured) {}

        Kind kind() const { return m_kind; }
        const std::optional<qint64> &volume() const { return m_volume; }
        const std::optional<bool> &muted() const { return m_muted; }
        const QString &failure() const { return m_failure; }
        // "reachable volume=17 muted=false", "unreachable (text)", "notConfigured", "checking".
        QString text() const;

        bool operator==(const Status &) const = default;

    private:
        explicit Status(Kind kind) : m_kind(kind) {}

        Kind m_kind;
        std::optional<qint64> m_volume;
        std::optional<bool> m_muted;
        QString m_failure;
    };

    // A pairing that waits for the user.
    struct PendingPairing {
        enum class Method { code, acceptOnTV, key };

        QString name;
        QString host;
        std::optional<QString> bonjourName;
        Method method = Method::code;
        bool offersAndroidTVRemote = false;
        bool addsRemote = false;

        bool operator==(const PendingPairing &) const = default;
    };

    // How the last volume change of a TV went; stored by its raw value (the case name).
    enum class VolumeRecord { works, ignored, failed };
    static QString rawValue(VolumeRecord record);
    static std::optional<VolumeRecord> volumeRecordFromRawValue(const QString &raw);

    // Its user-defaults keys: the chosen TV's record, and per TV (prefix + udn) the volume record
    // and the keyboard remote's certificate fingerprint.
    static constexpr auto selectedTVKey = "selectedTV";
    static constexpr auto volumeRecordPrefix = "volumeRecord.";
    static constexpr auto androidRemotePrefix = "androidRemote.";

    // Reads the chosen TV stored under "selectedTV"; status `checking` when there is one.
    TVStore(UserDefaults &defaults, MakeControl makeControl, MakeKeyControl makeKeyControl, QObject *parent = nullptr);
    ~TVStore() override;

    const std::optional<TVIdentity> &selected() const { return m_selected; }
    const Status &status() const { return m_status; }
    bool isNotAnswering() const { return m_isNotAnswering; }
    bool isRefused() const { return m_isRefused; }
    bool canAddRemote() const { return m_canAddRemote; }
    const std::optional<PendingPairing> &pendingPairing() const { return m_pendingPairing; }
    const std::optional<bool> &managesVolume() const { return m_managesVolume; }
    const std::optional<QString> &pairingProblem() const { return m_pairingProblem; }
    const std::optional<qint64> &volumeTarget() const { return m_volumeTarget; }
    qint64 pendingSteps() const { return m_pendingSteps; }
    const std::optional<qint64> &volumeBase() const { return m_volumeBase; }
    bool isWritingVolume() const { return m_isWritingVolume; }

    // Called at the end of every `selectTV`, also when the record did not change.
    std::function<void()> onSelectionChange;

    UserDefaults &defaults() const { return m_defaults; }
    // The chosen TV's features; empty without a chosen TV.
    TVFeatures features() const;
    // The chosen TV's volume record ("volumeRecord." + udn), none when absent or not a raw value.
    std::optional<VolumeRecord> volumeRecord() const;
    void recordVolume(VolumeRecord record);

    // Makes the record the chosen TV (its keyboard remote taken from "androidRemote." + udn) and
    // stores it under "selectedTV".
    void selectTV(TVIdentity identity);
    // Forgets the key-volume controller and disconnects it in the background.
    void dropKeyControl();
    // Ends the pairing under way, if any, quietly.
    QCoro::Task<> cancelPairing();

    // Volume and mute. One writer at a time; absolute targets replace each other, steps add up.
    QCoro::Task<> setTVVolume(qint64 volume);
    QCoro::Task<> stepTVVolume(qint64 step);
    QCoro::Task<> toggleTVMute();
    // The key-volume controller when it also sends remote keys (Android TV, Roku), else none.
    std::shared_ptr<TVRemoteControl> keyRemote();
    // The chosen TV's key-volume controller, made on first need and kept.
    std::shared_ptr<VolumeKeyControl> keyControl(const TVIdentity &identity);
    // Reads volume and mute through a fresh control and sets `status` from them while the TV is
    // still the chosen one; answers the volume.
    QCoro::Task<qint64> readAbsoluteVolume(TVIdentity identity);
    // A key-volume TV's report: status and `managesVolume` (ignored for absolute-volume TVs).
    void applyKeyVolumeState(const KeyVolumeState &state);

    // ---- Status check and relocation ----

    // Probes the chosen TV and sets `status`; a TV that moved is looked for, confirmed and
    // selected at its new address. Never fails.
    QCoro::Task<> refreshStatus();
    // One probe of the TV through its volume driver; sets `status` on an answer while the TV is
    // still the chosen one.
    QCoro::Task<> checkTV(TVIdentity identity);
    // True when the chosen TV was found at a new address, confirmed and selected there.
    QCoro::Task<bool> relocateSelectedTV();
    // The first address other than the stored one where the TV seems to answer now; none, without
    // searching further, once another TV is chosen.
    QCoro::Task<std::optional<QString>> relocateTV(TVIdentity identity);
    // Where relocation browses and how it confirms; the shared layers unless a test sets others.
    void setRelocationServices(Bonjour &bonjour, DriverProbes &probes) {
        m_bonjour = &bonjour;
        m_probes = &probes;
    }
    // The Bonjour search's limit (10 s; tests shorten it).
    void setRelocationSearchTimeout(std::chrono::milliseconds timeout) { m_relocationSearchTimeout = timeout; }

    // ---- Choosing and pairing ----

    using MakePairingFlow = std::function<std::shared_ptr<TVPairingFlow>(PendingPairing::Method method)>;

    // Identifies the host and chooses it, or starts the pairing its kind needs (published in
    // `pendingPairing`). None when chosen or waiting for the user, else a text for the user.
    QCoro::Task<std::optional<QString>> chooseTV(QString host, std::optional<QString> bonjourName);
    // Finishes a code pairing. None on success, else a text for the user.
    QCoro::Task<std::optional<QString>> submitPairingCode(QString code);
    // Keeps the fingerprint of a keyboard remote just paired with the chosen TV's host.
    void keyboardRemoteAdded(const QString &fingerprint, const QString &host);
    // The pairing flows the store runs, by method (the registry's kinds unless a test sets others).
    void setPairingFlows(MakePairingFlow makePairingFlow) { m_makePairingFlow = std::move(makePairingFlow); }

    // ---- Keyboard remote ----

    // Whether a keyboard remote can be added to the chosen TV (both of its ports answer).
    QCoro::Task<> refreshCanAddRemote();
    // Starts the code pairing of a keyboard remote for the chosen TV. None, or a text for the user.
    QCoro::Task<std::optional<QString>> addKeyboardRemote();
    QCoro::Task<> removeKeyboardRemote();

    // ---- Key pairing ----

    // Checks the pre-shared key against the TV and chooses it. None, or a text for the user.
    QCoro::Task<std::optional<QString>> submitSonyKey(QString key);
    // Pairs the host of a key pairing with a code instead, through the keyboard remote's service.
    QCoro::Task<std::optional<QString>> pairWithAndroidTVRemoteInstead();

signals:
    void selectedChanged();
    void statusChanged();
    void isNotAnsweringChanged();
    void isRefusedChanged();
    void canAddRemoteChanged();
    void pendingPairingChanged();
    void managesVolumeChanged();
    void pairingProblemChanged();
    void volumeTargetChanged();
    void pendingStepsChanged();
    void volumeBaseChanged();
    void isWritingVolumeChanged();

private:
    friend class TVPairingFlow;
    friend struct TVStoreTestAccess;

    // ---- State and persistence (TVStore.cpp) ----

    // Stores the value; tells observers only when it differs from the one held.
    template <typename T>
    void assign(T &field, T value, void (TVStore::*changed)()) {
        const bool differs = !(field == value);
        field = std::move(value);
        if (differs)
            emit(this->*changed)();
    }

    void setSelected(std::optional<TVIdentity> selected);
    void setStatus(Status status);
    void setIsRefused(bool refused) { assign(m_isRefused, refused, &TVStore::isRefusedChanged); }
    void setCanAddRemote(bool can) { assign(m_canAddRemote, can, &TVStore::canAddRemoteChanged); }
    void setPendingPairing(std::optional<PendingPairing> pairing) {
        assign(m_pendingPairing, std::move(pairing), &TVStore::pendingPairingChanged);
    }
    void setManagesVolume(std::optional<bool> manages) {
        assign(m_managesVolume, manages, &TVStore::managesVolumeChanged);
    }
    void setPairingProblem(std::optional<QString> problem) {
        assign(m_pairingProblem, std::move(problem), &TVStore::pairingProblemChanged);
    }
    void setVolumeTarget(std::optional<qint64> target) {
        assign(m_volumeTarget, target, &TVStore::volumeTargetChanged);
    }
    void setPendingSteps(qint64 steps) { assign(m_pendingSteps, steps, &TVStore::pendingStepsChanged); }
    void setVolumeBase(std::optional<qint64> base) { assign(m_volumeBase, base, &TVStore::volumeBaseChanged); }
    void setIsWritingVolume(bool writing) { assign(m_isWritingVolume, writing, &TVStore::isWritingVolumeChanged); }
    // Whether the chosen TV is this one (the same udn, host and driver). An operation that waited
    // acts only while it is: what it learnt about another TV is not the chosen TV's.
    bool isStillSelected(const TVIdentity &identity) const;
    // The user-defaults key of a TV's keyboard remote fingerprint.
    static QString androidRemoteKey(const QString &udn);

    // ---- Volume and mute (TVStoreVolume.cpp) ----

    struct VolumeReading {
        qint64 volume;
        bool muted;
    };

    QCoro::Task<> runVolumeWriter();
    QCoro::Task<std::optional<qint64>> nextVolumeTarget(TVIdentity identity, std::shared_ptr<VolumeControl> control);
    std::optional<qint64> takeVolumeTarget();
    QCoro::Task<> stepWithKeys(qint64 step, std::shared_ptr<VolumeKeyControl> control);
    QCoro::Task<> toggleMuteAbsolute(QString label);
    QCoro::Task<VolumeReading> readVolumeAndMute(TVIdentity identity);
    void noteVolumeError(const Error &error);
    void endVolumeWrite();
    // Ends a writer run whose TV is no longer the chosen one; requests made for the TV chosen
    // since get a run of their own.
    void abandonVolumeWrite();
    // Waits for the key presses of a key-volume TV and notes how they went.
    QCoro::Task<> deliverKeys(QCoro::Task<> presses, QString failureLine);
    // After a delivered volume or mute key.
    void noteKeyDelivered();
    void noteKeyFailed(const QString &what, const Error &error);

    // ---- Status check and relocation (TVStoreRelocation.cpp) ----

    DriverProbes &probes() const;
    Bonjour &bonjour() const;
    // The failure's text of one probe, none when the TV answered.
    QCoro::Task<std::optional<QString>> checkFailure(TVIdentity identity);
    // Whether a status check of the TV goes on after a wait; one whose TV is no longer the chosen
    // one is dropped (and says so).
    bool checkGoesOn(const TVIdentity &identity) const;

    // ---- Choosing and pairing (TVStorePairing.cpp) ----

    QCoro::Task<> finishChoosing(TVIdentity identity);
    // Opens a pairing of the method's kind; it publishes itself once the TV is ready.
    QCoro::Task<> startPairing(PendingPairing::Method method, QString host, std::optional<QString> bonjourName,
                               std::optional<QString> remoteName);
    // The pairing under way when it has the method, else a new flow of that kind (which answers
    // that no such pairing waits).
    std::shared_ptr<TVPairingFlow> pairingFor(PendingPairing::Method method) const;
    std::shared_ptr<TVPairingFlow> makePairingFlow(PendingPairing::Method method) const;

    // ---- The fields ----

    std::optional<TVIdentity> m_selected;
    Status m_status;
    bool m_isNotAnswering = false;
    bool m_isRefused = false;
    bool m_canAddRemote = false;
    std::optional<PendingPairing> m_pendingPairing;
    std::optional<bool> m_managesVolume;
    std::optional<QString> m_pairingProblem;
    // The pairing under way, which `pendingPairing` describes.
    std::shared_ptr<TVPairingFlow> m_pairing;
    std::shared_ptr<VolumeKeyControl> m_keyControl;
    UserDefaults &m_defaults;
    MakeControl m_makeControl;
    MakeKeyControl m_makeKeyControl;
    // The volume writer's queue.
    std::optional<qint64> m_volumeTarget;
    qint64 m_pendingSteps = 0;
    std::optional<qint64> m_volumeBase;
    bool m_isWritingVolume = false;
    MakePairingFlow m_makePairingFlow;
    // Where relocation browses and how it confirms.
    Bonjour *m_bonjour = nullptr;
    DriverProbes *m_probes = nullptr;
    std::chrono::milliseconds m_relocationSearchTimeout{10000};
};

} // namespace halvorane
