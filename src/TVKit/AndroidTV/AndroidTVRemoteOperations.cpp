/*
 * Carries out the user's commands on the remote session. Keys, volume steps, app links and edits
 * all end in `sendMessage`, which also reports a failed send to the session. The text commands
 * first get the TV's last reported box from `textField` and compute their edit from it. The object
 * may be destroyed while a coroutine is suspended, so a `QPointer` is tested before members are
 * read again.
 */
#include "CoreKit/PreciseTimer.h"
#include "TVKit/AndroidTV/AndroidTVError.h"
#include "TVKit/AndroidTV/AndroidTVRemote.h"
#include "TVKit/AndroidTV/TLSMessageConnection.h"
#include "TVKit/NetworkLog.h"

#include <QDeadlineTimer>
#include <QPointer>

// The commands that ride on the session: keys, volume keys, app links and text edits. Each first
// makes sure of a ready link, so the first command after a drop connects again.

namespace halvorane {

// The parameters are taken by value because the coroutine uses them after suspending, when a
// caller's temporaries may be gone.
QCoro::Task<> AndroidTVRemote::sendMessage(QByteArray message, QString label) {
    QPointer<AndroidTVRemote> self(this);
    co_await ensureReady();
    if (!self || !m_connection)
        raise(AndroidTVError::noResponse);
    // `m_connection` can change while the send is suspended; this copy keeps the connection the
    // message really went out on, so that a failure is reported against that one.
    const Link link = m_connection;
    std::exception_ptr failure;
    try {
        co_await link->send(message);
    } catch (...) {
        // The error is only kept here, because the object must be known to exist before
        // `connectionFailed` is called. If it is gone, the caller gets `noResponse` instead.
        failure = std::current_exception();
    }
    if (!self)
        raise(AndroidTVError::noResponse);
    if (failure) {
        connectionFailed(link, failure);
        std::rethrow_exception(failure);
    }
    networkLog().info(QStringLiteral("Android TV remote: ") + label + QStringLiteral(" sent"));
}

QCoro::Task<> AndroidTVRemote::sendKeyCode(int code) {
    co_await sendMessage(AndroidTVMessages::keyInject(code), QStringLiteral("key ") + QString::number(code));
}

QCoro::Task<> AndroidTVRemote::sendKey(TVRemoteKey key) {
    if (const std::optional<TVApp> app = key.appValue()) {
        co_await sendMessage(AndroidTVMessages::appLinkLaunch(appLink(*app)),
                             QStringLiteral("open ") + TVAppInfo::caseName(*app));
        co_return;
    }
    // A key without a code completes without sending anything and without an error.
    if (const std::optional<int> code = androidTVKeyCode(key))
        co_await sendKeyCode(*code);
}

QCoro::Task<bool> AndroidTVRemote::sendRemoteKey(TVRemoteKey key) {
    co_await sendKey(std::move(key));
    // The result is false whatever was sent; a failed send reaches the caller as an exception.
    co_return false;
}

QCoro::Task<KeyVolumeState> AndroidTVRemote::keyVolumeState() {
    QPointer<AndroidTVRemote> self(this);
    co_await ensureReady();
    if (!self)
        raise(AndroidTVError::noResponse);
    const KeyVolumeState state = m_state;
    co_return state;
}

QCoro::Task<> AndroidTVRemote::stepVolume(bool up) {
    co_await sendKeyCode(up ? AndroidTVMessages::volumeUpKey : AndroidTVMessages::volumeDownKey);
}

QCoro::Task<> AndroidTVRemote::toggleMute() { co_await sendKeyCode(AndroidTVMessages::muteKey); }

QCoro::Task<std::optional<BoxField>> AndroidTVRemote::textField() {
    QPointer<AndroidTVRemote> self(this);
    co_await ensureReady();
    if (!self)
        raise(AndroidTVError::noResponse);
    // Until text information has come in, an empty `m_field` does not yet mean that no box is
    // open. If the timer wins, the field is returned as it stands, possibly empty.
    if (!m_hasTextInfo) {
        // The first report or the timer, whichever comes first, wakes every waiter.
        PreciseTimer::singleShot(m_timeouts.textWait, this, [this] { m_textInfoWaiters.resumeAll(true); });
        co_await m_textInfoWaiters.wait();
        if (!self)
            raise(AndroidTVError::noResponse);
    }
    const std::optional<BoxField> field = m_field;
    co_return field;
}

QCoro::Task<bool> AndroidTVRemote::insertText(QString text) {
    const std::optional<BoxField> field = co_await textField();
    if (!field)
        co_return false;
    // The new text replaces the selection, whichever way round it was reported. With both ends at
    // 5, it is inserted at 5.
    const qint64 start = std::min(field->selectionStart, field->selectionEnd);
    const qint64 end = std::max(field->selectionStart, field->selectionEnd);
    co_await applyEdit(text, start, end, field->counter);
    co_return true;
}

QCoro::Task<bool> AndroidTVRemote::deleteBackward() {
    const std::optional<BoxField> field = co_await textField();
    if (!field)
        co_return false;
    if (const std::optional<BoxField::Range> range = field->deletionRange())
        co_await applyEdit(QString(), range->start, range->end, field->counter);
    // True even when there was nothing to delete: false means only that no text box is open.
    co_return true;
}

QCoro::Task<bool> AndroidTVRemote::pressEnter() {
    // The box's content is not used here; it only decides whether the key is sent.
    const std::optional<BoxField> field = co_await textField();
    if (!field)
        co_return false;
    co_await sendKeyCode(AndroidTVMessages::enterKey);
    co_return true;
}

QCoro::Task<> AndroidTVRemote::applyEdit(QString text, qint64 start, qint64 end, qint64 fieldCounter) {
    QPointer<AndroidTVRemote> self(this);
    // Counted before the send, so that a report arriving while the send is still suspended counts
    // as the echo. Counted afterwards, it would be missed and the loop would run until the
    // deadline.
    const qint64 reports = m_reports;
    // Copied because the deadline below is set after a suspension, before `self` is tested again.
    const Timeouts timeouts = m_timeouts;
    co_await sendMessage(AndroidTVMessages::imeBatchEdit(text, start, end, m_imeCounter, fieldCounter),
                         QStringLiteral("text edit (") + QString::number(text.size()) + QStringLiteral(" in, ") +
                             QString::number(end - start) + QStringLiteral(" out)"));
    // The TV echoes the edit with a new report of its text box; the next edit builds on that.
    const QDeadlineTimer deadline(timeouts.echoWait);
    // `self` is tested first, which guards the read of `m_reports`. Running out of time is no
    // error; the edit then simply returns.
    while (self && m_reports == reports && !deadline.hasExpired())
        co_await PreciseTimer::sleepFor(timeouts.echoPoll);
}

} // namespace halvorane
