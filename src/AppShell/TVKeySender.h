#pragma once
// The one road of a remote key to the chosen TV: the keys wait in order in a queue that one task
// sends, one key at a time, through the TV's driver (the store's key-volume controller for Android
// TV and Roku, else a driver of its own made from the TV's record and kept). Typed text collapses
// to the newest text, auto-repeats are dropped while keys wait, a connection failure is retried
// once when the TV turns out to have moved, and a key that does not arrive empties the queue and
// is shown in a notice. Main thread.

#include "TVKit/TVIdentity.h"
#include "TVKit/TVRemoteKey.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

namespace halvorane {

class Notices;
class TVRemoteControl;
class TVStore;

class TVKeySender : public QObject {
    Q_OBJECT
public:
    using MakeRemote = std::function<std::shared_ptr<TVRemoteControl>(const TVIdentity &)>;

    // `makeRemote` makes the sender's own driver for a record (`TVIdentity::makeRemote` when empty).
    TVKeySender(TVStore &tvStore, Notices &notices, MakeRemote makeRemote = {}, QObject *parent = nullptr);
    ~TVKeySender() override;

    // Queues the key and starts the sending task when none runs; returns at once, never fails.
    // With `dropIfBusy` (an auto-repeat) the key is dropped while other keys wait.
    void sendKey(TVRemoteKey key, bool dropIfBusy);

    const QList<TVRemoteKey> &queue() const { return m_queue; }
    bool isSending() const { return m_isSending; }

    // A failure that a TV that moved to a new address would give: no answer, or any URL error.
    static bool isConnectionError(const std::exception &error);

private:
    struct Remote {
        TVIdentity identity;
        std::shared_ptr<TVRemoteControl> control;
    };

    QCoro::Task<> drain();
    QCoro::Task<> sendOneKey(TVRemoteKey key);
    QCoro::Task<> sendThroughDriver(TVRemoteKey key, TVIdentity identity);
    std::shared_ptr<TVRemoteControl> ownRemote(const TVIdentity &identity);
    void reportFailure(const TVRemoteKey &key, const QString &message);

    TVStore &m_tvStore;
    Notices &m_notices;
    MakeRemote m_makeRemote;
    std::optional<Remote> m_remote;
    QList<TVRemoteKey> m_queue;
    bool m_isSending = false;
};

} // namespace halvorane
