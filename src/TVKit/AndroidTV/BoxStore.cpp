/*
 * Pairs with one streaming box, keeps its record in the user defaults and follows it to a new
 * address. `startPairing` opens a session and puts it in `m_pairing`; `finishPairing` sends the
 * code and saves the box, while a detached `watchClose` waits for the box to end the session.
 * Other calls can run during each wait, so `watchClose` and `relocate` check afterwards that their
 * session or box is still the current one. The private setters go through `updateObserved`, which
 * ties each change to its signal.
 */
#include "TVKit/AndroidTV/BoxStore.h"

#include "CoreKit/DetachedTask.h"
#include "CoreKit/Observed.h"
#include "CoreKit/SharedObject.h"
#include "Platform/UserDefaults.h"
#include "TVKit/AndroidTV/AndroidTVError.h"
#include "TVKit/AndroidTV/AndroidTVPairing.h"
#include "TVKit/AndroidTV/AndroidTVRemote.h"
#include "TVKit/BonjourHostFinder.h"
#include "TVKit/ClientAppName.h"
#include "TVKit/HostText.h"
#include "TVKit/NetworkLog.h"
#include "TVKit/TVDiscovery.h"
#include "TVKit/TVDrivers.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

namespace halvorane {

QByteArray BoxStore::Box::encoded() const {
    QJsonObject object{{"name", name}, {"host", host}, {"fingerprint", fingerprint}};
    // Without a Bonjour name the member is left out, not written as null; `decoded` accepts both.
    if (bonjourName)
        object.insert("bonjourName", *bonjourName);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<BoxStore::Box> BoxStore::Box::decoded(const QByteArray &data) {
    const QJsonDocument document = QJsonDocument::fromJson(data);
    // Data that is not valid JSON gives a null document, which is no object either, so it ends
    // here too.
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue name = object.value("name");
    const QJsonValue host = object.value("host");
    const QJsonValue fingerprint = object.value("fingerprint");
    const QJsonValue bonjourName = object.value("bonjourName");
    if (!name.isString() || !host.isString() || !fingerprint.isString())
        return std::nullopt;
    // A missing or null name is fine, but another type, such as a number, rejects the whole
    // record.
    if (!bonjourName.isString() && !bonjourName.isNull() && !bonjourName.isUndefined())
        return std::nullopt;
    Box box{name.toString(), host.toString(), fingerprint.toString(), std::nullopt};
    if (bonjourName.isString())
        box.bonjourName = bonjourName.toString();
    return box;
}

BoxStore::BoxStore(UserDefaults &defaults, QObject *parent) : QObject(parent), m_defaults(defaults) {
    if (const std::optional<QByteArray> stored = m_defaults.data(QString::fromLatin1(defaultsKey)))
        m_selected = Box::decoded(*stored);
}

BoxStore::~BoxStore() = default;

void BoxStore::setSelected(std::optional<Box> box) {
    updateObserved(m_selected, std::move(box), [this] { emit selectedChanged(); });
}

void BoxStore::setPairingName(std::optional<QString> name) {
    updateObserved(m_pairingName, std::move(name), [this] { emit pairingNameChanged(); });
}

void BoxStore::setPairingProblem(std::optional<QString> problem) {
    updateObserved(m_pairingProblem, std::move(problem), [this] { emit pairingProblemChanged(); });
}

void BoxStore::setRelocationServices(Bonjour &bonjour, std::chrono::milliseconds searchTimeout) {
    // Only the address is kept, so the `Bonjour` object must live as long as the store may search
    // with it.
    m_bonjour = &bonjour;
    m_searchTimeout = searchTimeout;
}

QCoro::Task<std::optional<QString>> BoxStore::startPairing(QString name, QString host,
                                                           std::optional<QString> bonjourName) {
    QPointer<BoxStore> self(this);
    cancelPairing();
    setPairingProblem(std::nullopt);
    // The trimmed host is used for the session and also goes into the saved box, so `relocate`
    // later compares found addresses with a host free of stray spaces.
    const QString cleaned = trimmingWhitespace(host);
    const std::shared_ptr<AndroidTVPairing> session =
        m_makePairing ? m_makePairing(cleaned) : makeSharedObject<AndroidTVPairing>(cleaned);
    std::optional<QString> failure;
    try {
        co_await session->start(clientAppName());
    } catch (const Error &error) {
        failure = error.message();
    }
    if (!self)
        co_return std::nullopt;
    if (failure) {
        networkLog().error(QStringLiteral("Box pairing failed: host=") + cleaned + QStringLiteral(": ") + *failure);
        co_return failure;
    }
    // Set only once the session has started. Until then `finishPairing` finds no pairing and
    // answers with the `noResponse` text.
    m_pairing = Pairing{session, name, cleaned, bonjourName};
    setPairingName(name);
    networkLog().info(QStringLiteral("Box pairing started: ") + name + QStringLiteral(" ") + cleaned);
    // Detached, so this call can return while the watch goes on; the coroutine holds its own
    // reference to the session.
    startDetached(this, &BoxStore::watchClose, session);
    co_return std::nullopt;
}

QCoro::Task<> BoxStore::watchClose(std::shared_ptr<AndroidTVPairing> session) {
    QPointer<BoxStore> self(this);
    const std::optional<QString> closed = co_await session->waitUntilClosedByTV();
    // A pairing that was finished, cancelled or replaced meanwhile is no longer this watcher's:
    // comparing the session pointers keeps an old session from ending a newer pairing.
    if (!self || !closed || !m_pairing || m_pairing->session != session)
        co_return;
    endPairing();
    setPairingProblem(*closed);
    networkLog().info(QStringLiteral("Box pairing closed by the box"));
}

QCoro::Task<std::optional<QString>> BoxStore::finishPairing(QString code) {
    if (!m_pairing)
        co_return errorMessage(AndroidTVError::noResponse);
    QPointer<BoxStore> self(this);
    // A copy, because `cancelPairing` or `watchClose` can reset `m_pairing` during the wait. It
    // keeps the session alive and the name and host at hand for the save.
    const Pairing pairing = *m_pairing;
    QString fingerprint;
    std::optional<QString> failure;
    try {
        fingerprint = co_await pairing.session->finish(code);
    } catch (const TypedError<AndroidTVError> &error) {
        if (error.kind() == AndroidTVError::wrongCode)
            co_return error.message(); // the pairing stays for another try
        failure = error.message();
    } catch (const Error &error) {
        failure = error.message();
    }
    if (!self)
        co_return failure;
    // Apart from a wrong code, every outcome ends the pairing, success included.
    endPairing();
    if (failure) {
        networkLog().error(QStringLiteral("Box pairing failed: ") + *failure);
        co_return failure;
    }
    save(Box{pairing.name, pairing.host, fingerprint, pairing.bonjourName});
    co_return std::nullopt;
}

void BoxStore::endPairing() {
    m_pairing.reset();
    setPairingName(std::nullopt);
}

void BoxStore::cancelPairing() {
    if (!m_pairing)
        return;
    // Held here because `endPairing` drops the store's own reference. The pairing is cleared
    // before the session is cancelled, so if the cancel wakes `watchClose`, it finds no pairing
    // and reports no problem.
    const std::shared_ptr<AndroidTVPairing> session = m_pairing->session;
    endPairing();
    session->cancel();
    networkLog().info(QStringLiteral("Box pairing cancelled"));
}

void BoxStore::save(Box box) {
    // The selection changes even if the write below fails; the box is then known only until the
    // program ends.
    setSelected(box);
    if (m_defaults.setData(QString::fromLatin1(defaultsKey), box.encoded()))
        networkLog().info(QStringLiteral("Box saved: ") + box.name + QStringLiteral(" ") + box.host);
}

// A pairing under way is left alone and can still save its box afterwards.
void BoxStore::forget() {
    m_defaults.remove(QString::fromLatin1(defaultsKey));
    setSelected(std::nullopt);
    networkLog().info(QStringLiteral("Box forgotten"));
}

std::shared_ptr<AndroidTVRemote> BoxStore::makeRemote() const {
    if (!m_selected)
        return nullptr;
    return TVDrivers::makeAndroidTVRemote(m_selected->host, m_selected->fingerprint, true);
}

QCoro::Task<bool> BoxStore::relocate() {
    // Only the Bonjour name can lead to the box again, so a box saved without one cannot be
    // relocated.
    if (!m_selected || !m_selected->bonjourName)
        co_return false;
    QPointer<BoxStore> self(this);
    // The copy serves as the reference for the comparison after the search, which must still match
    // the selected box in every field.
    const Box box = *m_selected;
    BonjourHostFinder finder(*box.bonjourName, QString::fromLatin1(TVDiscovery::androidTVRemoteType),
                             m_bonjour ? *m_bonjour : Bonjour::shared());
    const std::optional<QString> found = co_await finder.run(m_searchTimeout);
    // A box replaced or forgotten meanwhile is not this one's to move.
    if (!self || !found || *found == box.host || m_selected != box)
        co_return false;
    networkLog().info(QStringLiteral("Box relocated: ") + box.host + QStringLiteral(" \u2192 ") + *found);
    // Only the host changes. The fingerprint is kept, so a remote made for the new address is
    // still given the certificate from the pairing.
    Box moved = box;
    moved.host = *found;
    save(moved);
    co_return true;
}

} // namespace halvorane
