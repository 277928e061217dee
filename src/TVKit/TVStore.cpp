/*
 * Keeps the chosen TV and its status in memory, and the selection and volume results in the user
 * defaults. At start the stored record is decoded and shown as checking; later choices come
 * through selectTV, which clears work meant for the former TV, updates the state, saves the record
 * and then calls the selection callback. The setters also keep dependent flags in step with the
 * value they change.
 */
#include "TVKit/TVStore.h"

#include "Platform/UserDefaults.h"
#include "TVKit/NetworkLog.h"

namespace halvorane {

// The store's state, how it is kept in the user defaults, and the notices of its changes.

namespace {

QString volumeRecordKey(const QString &udn) { return QLatin1String(TVStore::volumeRecordPrefix) + udn; }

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

// Unknown values show as a question mark: volume 12 with no mute state gives "reachable volume=12
// muted=?".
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
    // Searches with rawValue itself, so the two directions cannot drift apart, but a new case must
    // be added to this list to be readable.
    for (const auto record : {VolumeRecord::works, VolumeRecord::ignored, VolumeRecord::failed}) {
        if (rawValue(record) == raw)
            return record;
    }
    return std::nullopt;
}

TVStore::TVStore(UserDefaults &defaults, MakeControl makeControl, MakeKeyControl makeKeyControl, QObject *parent)
    : QObject(parent), m_defaults(defaults), m_makeControl(std::move(makeControl)),
      m_makeKeyControl(std::move(makeKeyControl)) {
    const auto stored = m_defaults.data(QLatin1String(selectedTVKey));
    if (!stored)
        return;
    // A record that cannot be decoded is passed over, leaving no TV selected and the stored data
    // untouched.
    if (auto identity = TVIdentity::decoded(*stored)) {
        setSelected(std::move(identity));
        setStatus(Status::checking());
    }
}

TVStore::~TVStore() = default;

void TVStore::setSelected(std::optional<TVIdentity> selected) {
    // Compared before assign overwrites the old value. A refusal belongs to the record it was seen
    // with, so any changed field clears it.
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
    // A check in progress proves nothing yet, so the flag keeps its value: going from unreachable
    // through checking to reachable, it stays true until the last step.
    case Status::Kind::checking: break;
    }
    if (differs)
        networkLog().info(QStringLiteral("TV status: ") + m_status.text());
}

TVFeatures TVStore::features() const { return m_selected ? m_selected->tvFeatures() : TVFeatures(); }

// Results are kept per udn, so a TV chosen again later finds its own. An unrecognised stored word
// reads as no result.
std::optional<TVStore::VolumeRecord> TVStore::volumeRecord() const {
    if (!m_selected)
        return std::nullopt;
    const auto raw = m_defaults.string(volumeRecordKey(m_selected->udn));
    return raw ? volumeRecordFromRawValue(*raw) : std::nullopt;
}

void TVStore::recordVolume(VolumeRecord record) {
    if (m_selected)
        m_defaults.setString(volumeRecordKey(m_selected->udn), rawValue(record));
}

void TVStore::selectTV(TVIdentity identity) {
    // The keyboard remote is stored under its own key per udn, and that value replaces whatever
    // the caller's record carries, even when it is none.
    identity.androidRemote = m_defaults.string(androidRemoteKey(identity.udn));
    // Depends on the udn alone, so the same TV at a new host keeps this flag, although the block
    // below still drops its key control.
    if (!m_selected || m_selected->udn != identity.udn)
        setCanAddRemote(false);
    // Skipped for a first choice, when there is no former TV whose work must be dropped.
    if (m_selected && !isStillSelected(identity)) {
        dropKeyControl();
        // Volume requests not yet written were meant for the TV chosen until now.
        setVolumeTarget(std::nullopt);
        setPendingSteps(0);
    }
    setSelected(identity);
    m_defaults.setData(QLatin1String(selectedTVKey), identity.encoded());
    // Called last, so the callback finds both the selection and the stored record up to date.
    if (onSelectionChange)
        onSelectionChange();
}

// Compares what a connection depends on; a changed name or androidRemote alone still counts as the
// same TV, and with nothing selected the answer is false.
bool TVStore::isStillSelected(const TVIdentity &identity) const {
    return m_selected && m_selected->udn == identity.udn && m_selected->host == identity.host &&
           m_selected->driver == identity.driver;
}

QString TVStore::androidRemoteKey(const QString &udn) { return QLatin1String(androidRemotePrefix) + udn; }

} // namespace halvorane
