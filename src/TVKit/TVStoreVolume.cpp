/*
 * Changes the chosen TV's volume and mute, either by writing numbers or by sending key presses.
 * Numeric requests are stored as a target or as pending steps, and a single writer run drains
 * them: it writes until nothing is left, reads the TV back and compares. Steps and mute toggles go
 * to the key controller first, when the TV has one. The TV can change or the store can go away at
 * any co_await, so code that resumes checks its QPointer, and mostly the selected identity too,
 * before it touches shared state.
 */
#include "TVKit/TVStore.h"

#include "CoreKit/DetachedTask.h"
#include "TVKit/NetworkLog.h"
#include "TVKit/TVError.h"
#include "TVKit/TVRefused.h"

#include <QCoreApplication>
#include <QPointer>
#include <limits>

namespace halvorane {

// The volume and mute of the chosen TV: the coalescing writer of absolute volumes (one run at a
// time; targets replace each other, steps add up) and the key-volume controller of TVs that
// work their volume with keys.

namespace {

// Volumes read from a TV are 64-bit numbers: sums stop at the ends of the range.
qint64 saturatingAdd(qint64 a, qint64 b) {
    qint64 sum = 0;
    // The builtin returns true on overflow, and sum then holds a wrapped value that must not be
    // used.
    if (!__builtin_add_overflow(a, b, &sum))
        return sum;
    // A sum overflows only when both operands have the same sign, so the sign of b alone tells
    // which end was passed: max + 1 stays max, min + (-1) stays min.
    return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
}

qint64 clampVolume(qint64 volume) { return std::clamp<qint64>(volume, 0, 100); }

} // namespace

// The cached controller is returned whatever identity is passed in, so dropKeyControl has to run
// before a controller for another TV is wanted.
std::shared_ptr<VolumeKeyControl> TVStore::keyControl(const TVIdentity &identity) {
    if (m_keyControl)
        return m_keyControl;
    // Without a factory, or when it returns null, nothing is cached and the caller falls back to
    // absolute volume; the next call asks again.
    auto control = m_makeKeyControl ? m_makeKeyControl(identity) : nullptr;
    if (!control)
        return nullptr;
    m_keyControl = control;
    // Reports may come from any thread; each is handed to the main thread, and dropped once the
    // store is gone.
    control->observeVolumeReports([store = QPointer<TVStore>(this)](const KeyVolumeState &state) {
        // The application object is the context, so the reporting thread never touches the store.
        // The QPointer is tested inside the queued call, because the store may go away between
        // posting and running.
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

// Volume keys and remote keys share one controller object. The result is null when there is no
// controller or when it does not implement TVRemoteControl.
std::shared_ptr<TVRemoteControl> TVStore::keyRemote() {
    if (!m_selected)
        return nullptr;
    return std::dynamic_pointer_cast<TVRemoteControl>(keyControl(*m_selected));
}

// TVs with absolute volume get their status from the readings made here, so key reports must not
// overwrite it. A report that arrives after the TV was deselected is dropped as well.
void TVStore::applyKeyVolumeState(const KeyVolumeState &state) {
    if (!m_selected || m_selected->tvFeatures().testFlag(TVFeature::absoluteVolume))
        return;
    setStatus(Status::reachable(state.volume, state.muted));
    setManagesVolume(state.managesVolume);
}

// The reads run one after the other, and a failure of either throws, so a caller never gets half a
// reading.
QCoro::Task<TVStore::VolumeReading> TVStore::readVolumeAndMute(TVIdentity identity) {
    const auto control = m_makeControl(identity);
    const qint64 volume = co_await control->readVolume();
    const bool muted = co_await control->readMute();
    co_return VolumeReading{volume, muted};
}

QCoro::Task<qint64> TVStore::readAbsoluteVolume(TVIdentity identity) {
    QPointer<TVStore> self(this);
    const VolumeReading reading = co_await readVolumeAndMute(identity);
    // Only the published status depends on the TV still being selected; the caller gets the value
    // in either case.
    if (self && isStillSelected(identity))
        setStatus(Status::reachable(reading.volume, reading.muted));
    co_return reading.volume;
}

QCoro::Task<> TVStore::setTVVolume(qint64 volume) {
    if (!m_selected || !features().testFlag(TVFeature::absoluteVolume))
        co_return;
    setVolumeTarget(volume);
    // An absolute target replaces the steps asked for before it: +5 followed by a target of 30
    // gives 30, not 35.
    setPendingSteps(0);
    co_await runVolumeWriter();
}

QCoro::Task<> TVStore::stepTVVolume(qint64 step) {
    if (m_selected) {
        if (auto control = keyControl(*m_selected)) {
            co_await deliverKeys(stepWithKeys(step, control), QStringLiteral("TV volume key failed: "));
            co_return;
        }
    }
    // Steps after an unsent target move that target, so 30 and then +5 becomes 35. Without a
    // target they add up until the writer knows the volume they start from.
    if (m_volumeTarget)
        setVolumeTarget(saturatingAdd(*m_volumeTarget, step));
    else
        setPendingSteps(saturatingAdd(m_pendingSteps, step));
    co_await runVolumeWriter();
}

QCoro::Task<> TVStore::stepWithKeys(qint64 step, std::shared_ptr<VolumeKeyControl> control) {
    const bool up = step > 0;
    // Negating after the cast to unsigned also works for the lowest qint64, which has no positive
    // counterpart. A step of -3 gives 3 presses and a step of 0 gives none.
    const quint64 presses = up ? static_cast<quint64>(step) : 0 - static_cast<quint64>(step);
    // Each press is awaited before the next one, and the first failure ends the series.
    for (quint64 press = 0; press < presses; ++press)
        co_await control->stepVolume(up);
}

// QCoro tasks start eagerly, so the presses may already be under way on entry. A failure stored in
// the task is rethrown at the co_await, inside this try.
QCoro::Task<> TVStore::deliverKeys(QCoro::Task<> presses, QString failureLine) {
    QPointer<TVStore> self(this);
    try {
        co_await std::move(presses);
        if (self)
            noteKeyDelivered();
    } catch (const Error &error) {
        if (self)
            noteKeyFailed(failureLine, error);
    }
}

void TVStore::noteKeyDelivered() {
    recordVolume(VolumeRecord::works);
    // A delivered key proves the TV is reachable but says nothing about its volume. A status that
    // is already reachable is kept, since it may carry reported values.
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
            co_await deliverKeys(control->toggleMute(), QStringLiteral("TV mute key failed: "));
            co_return;
        }
    }
    co_await toggleMuteAbsolute(QStringLiteral("toggle mute"));
}

QCoro::Task<> TVStore::toggleMuteAbsolute(QString label) {
    if (!m_selected)
        co_return;
    const TVIdentity identity = *m_selected;
    QPointer<TVStore> self(this);
    try {
        const auto control = m_makeControl(identity);
        // The mute is read from the TV rather than taken from m_status, so the toggle inverts what
        // the TV has now.
        const bool muted = co_await control->readMute();
        if (!self)
            co_return;
        co_await control->writeMute(!muted);
        if (!self)
            co_return;
        setIsRefused(false);
        co_await readAbsoluteVolume(m_selected.value_or(identity));
    } catch (const Error &error) {
        networkLog().error(QStringLiteral("TV ") + label + QStringLiteral(" failed: ") + error.message());
        if (self)
            noteVolumeError(error);
    }
}

void TVStore::noteVolumeError(const Error &error) {
    // A refusal is still an answer from the TV, so it sets the refused flag and leaves the
    // reachability status alone.
    if (dynamic_cast<const TVRefused *>(&error))
        setIsRefused(true);
    else
        setStatus(Status::unreachable(error.message()));
}

// The base is valid for one run only; the next run that has steps reads the volume afresh.
void TVStore::endVolumeWrite() {
    setIsWritingVolume(false);
    setVolumeBase(std::nullopt);
}

void TVStore::abandonVolumeWrite() {
    endVolumeWrite();
    // Requests made during the old run returned at once because the writing flag was set, so they
    // need a new run. The flag must be cleared first, or that run would return at once too.
    if (m_volumeTarget || m_pendingSteps != 0)
        startDetached(this, &TVStore::runVolumeWriter);
}

std::optional<qint64> TVStore::takeVolumeTarget() {
    const auto target = m_volumeTarget;
    if (target)
        setVolumeTarget(std::nullopt);
    // Clamping happens when the target is taken, not when it is stored: 98, then +5, then -10
    // gives 93, where early clamping would give 90.
    return target ? std::optional(clampVolume(*target)) : std::nullopt;
}

QCoro::Task<std::optional<qint64>> TVStore::nextVolumeTarget(TVIdentity identity,
                                                             std::shared_ptr<VolumeControl> control) {
    if (m_volumeTarget)
        co_return takeVolumeTarget();
    if (m_pendingSteps == 0)
        co_return std::nullopt;
    // The base is read once per run and then follows the written values: from 20, +3 writes 23,
    // and a later +2 writes 25 without another read.
    if (!m_volumeBase) {
        QPointer<TVStore> self(this);
        const qint64 base = co_await control->readVolume();
        // The requests made since another TV was chosen are that TV's, for its own run.
        if (!self || !isStillSelected(identity))
            co_return std::nullopt;
        setVolumeBase(base);
        // While the read was waiting, a new target may have replaced the steps, or opposite steps
        // may have cancelled out.
        if (m_volumeTarget)
            co_return takeVolumeTarget();
        if (m_pendingSteps == 0)
            co_return std::nullopt;
    }
    const qint64 next = clampVolume(saturatingAdd(*m_volumeBase, m_pendingSteps));
    // Cleared before the write begins, so steps that arrive during it count towards the next
    // value.
    setPendingSteps(0);
    co_return next;
}

QCoro::Task<> TVStore::runVolumeWriter() {
    if (m_isWritingVolume)
        co_return;
    if (!m_selected) {
        // Requests made with no TV chosen are dropped, or they would be applied to whichever TV is
        // chosen next.
        setVolumeTarget(std::nullopt);
        setPendingSteps(0);
        co_return;
    }
    // Nothing suspends between the test of this flag and setting it, so two runs cannot overlap.
    setIsWritingVolume(true);
    QPointer<TVStore> self(this);
    const TVIdentity identity = *m_selected;
    const auto control = m_makeControl(identity);
    std::optional<qint64> lastWritten;
    try {
        for (;;) {
            const auto next = co_await nextVolumeTarget(identity, control);
            if (!self)
                co_return;
            if (!isStillSelected(identity))
                break;
            if (next) {
                co_await control->writeVolume(*next);
                if (!self)
                    co_return;
                if (!isStillSelected(identity))
                    break;
                setIsRefused(false);
                setVolumeBase(*next);
                // The written value is shown at once only for a TV already known to be reachable;
                // otherwise the status waits for the read-back.
                if (m_status.kind() == Status::Kind::reachable)
                    setStatus(Status::reachable(*next, m_status.muted()));
                lastWritten = *next;
                continue;
            }
            // Nothing is left to write, so the TV is asked what it really applied. If 40 was
            // written and 25 comes back, the mismatch is logged and recorded as ignored.
            const VolumeReading reading = co_await readVolumeAndMute(identity);
            if (!self)
                co_return;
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
            // More requests came in during the read-back. Forgetting the compared value keeps it
            // from being judged a second time.
            lastWritten.reset();
        }
    } catch (const Error &error) {
        networkLog().error(QStringLiteral("TV volume write failed: ") + error.message());
        if (!self)
            co_return;
        // After a failure the waiting requests are discarded, not retried. If another TV is
        // selected by now, they belong to that one and are left for its own run.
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

// The cached pointer is cleared before the disconnect finishes, so the next keyControl call can
// build a new controller straight away.
void TVStore::dropKeyControl() {
    if (m_managesVolume)
        setManagesVolume(std::nullopt);
    if (!m_keyControl)
        return;
    // The disconnect runs on its own and keeps the controller alive until it is done.
    startDetached(std::exchange(m_keyControl, nullptr), &VolumeKeyControl::disconnect);
}

} // namespace halvorane
