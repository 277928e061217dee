/*
 * Sends remote keys to the TV one at a time. sendKey fills m_queue and starts drain when none is
 * running; drain passes each key to sendOneKey, which goes through sendThroughDriver and may try a
 * second time at a new address. The sender can be destroyed during any wait, so the coroutines
 * check a QPointer before they touch members again.
 */
#include "AppShell/TVKeySender.h"

#include "AppShell/Notices.h"
#include "CoreKit/DetachedTask.h"
#include "Platform/Error.h"
#include "Platform/URLError.h"
#include "TVKit/NetworkLog.h"
#include "TVKit/TVDrivers.h"
#include "TVKit/TVRemoteControl.h"
#include "TVKit/TVStore.h"

#include <QPointer>
#include <QTimer>

namespace halvorane {

TVKeySender::TVKeySender(TVStore &tvStore, Notices &notices, MakeRemote makeRemote, QObject *parent)
    : QObject(parent), m_tvStore(tvStore), m_notices(notices),
      m_makeRemote(makeRemote ? std::move(makeRemote)
                              : MakeRemote([](const TVIdentity &identity) { return identity.makeRemote(); })) {}

TVKeySender::~TVKeySender() {
    if (m_remote)
        m_remote->control->closeRemote();
}

bool TVKeySender::isConnectionError(const std::exception &error) {
    return dynamic_cast<const URLFailure *>(&error) || TVDrivers::meansUnreachable(error);
}

void TVKeySender::sendKey(TVRemoteKey key, bool dropIfBusy) {
    // The key being sent has already left the queue, so one repeat can still wait behind it; the
    // next is dropped.
    if (dropIfBusy && !m_queue.isEmpty())
        return;
    // Only the last waiting key is replaced, so order is kept: with "h" waiting, "he" takes its
    // place, but with an arrow queued after "h", "he" is appended.
    if (key.textValue() && !m_queue.isEmpty() && m_queue.last().textValue())
        m_queue.last() = std::move(key);
    else
        m_queue.append(std::move(key));
    if (m_isSending)
        return;
    // Set before the task starts, so that keys queued while it runs join the queue instead of
    // starting a second drain.
    m_isSending = true;
    startDetached(this, &TVKeySender::drain);
}

QCoro::Task<> TVKeySender::drain() {
    QPointer<TVKeySender> self(this);
    while (!m_queue.isEmpty()) {
        const TVRemoteKey key = m_queue.takeFirst();
        std::optional<QString> failure;
        try {
            co_await sendOneKey(key);
        } catch (const std::exception &error) {
            failure = messageOf(error);
        }
        if (!self)
            co_return;
        if (failure) {
            // Keys queued behind a failed one are discarded, so one failure gives one notice, not
            // one for each waiting key.
            m_queue.clear();
            reportFailure(key, *failure);
        }
    }
    m_isSending = false;
}

void TVKeySender::reportFailure(const TVRemoteKey &key, const QString &message) {
    networkLog().error(QStringLiteral("TV key ") + key.description() + QStringLiteral(" failed: ") + message);
    const bool isInput = key.plainKey() == TVRemoteKey::Plain::nextInput;
    m_notices.showNotice(isInput ? QStringLiteral("The TV's input wasn't changed")
                                 : QStringLiteral("The TV didn't get the key"),
                         message);
}

QCoro::Task<> TVKeySender::sendOneKey(TVRemoteKey key) {
    // Without a chosen TV, or with one that takes no remote keys, the key is dropped without a
    // notice.
    const std::optional<TVIdentity> first = m_tvStore.selected();
    if (!first || !first->tvFeatures().testFlag(TVFeature::remoteKeys))
        co_return;
    QPointer<TVKeySender> self(this);
    std::exception_ptr connectionFailure;
    try {
        co_await sendThroughDriver(key, *first);
        co_return;
    } catch (const std::exception &error) {
        if (!isConnectionError(error))
            throw;
        // Kept for later because co_await isn't allowed inside a catch block, and the refresh
        // below has to wait.
        connectionFailure = std::current_exception();
    }
    if (!self)
        co_return;
    co_await m_tvStore.refreshStatus();
    if (!self)
        co_return;
    const std::optional<TVIdentity> moved = m_tvStore.selected();
    // Same host after the refresh means the TV didn't move, so the first error goes on to drain. A
    // failure of the second attempt also goes there, with no third.
    if (!moved || moved->host == first->host)
        std::rethrow_exception(connectionFailure);
    co_await sendThroughDriver(key, *moved);
}

QCoro::Task<> TVKeySender::sendThroughDriver(TVRemoteKey key, TVIdentity identity) {
    std::shared_ptr<TVRemoteControl> control = m_tvStore.keyRemote();
    if (!control)
        control = ownRemote(identity);
    if (!control)
        co_return;
    QPointer<TVKeySender> self(this);
    const bool grantedAnew = co_await control->sendRemoteKey(key);
    // When sendRemoteKey returns true, the keys that were waiting are dropped; keys queued later
    // are sent as usual.
    if (self && grantedAnew)
        m_queue.clear();
}

std::shared_ptr<TVRemoteControl> TVKeySender::ownRemote(const TVIdentity &identity) {
    // The kept driver is reused only while the whole record compares equal, so a changed record
    // gets a new one.
    if (m_remote && m_remote->identity == identity)
        return m_remote->control;
    if (m_remote) {
        // Closed on its own once this key is on its way; nobody waits for it.
        QTimer::singleShot(0, [old = m_remote->control] { old->closeRemote(); });
    }
    // When no driver can be made, nothing is kept, the caller drops the key, and the next key
    // tries again.
    std::shared_ptr<TVRemoteControl> control = m_makeRemote(identity);
    if (control)
        m_remote = Remote{identity, control};
    else
        m_remote.reset();
    return control;
}

} // namespace halvorane
