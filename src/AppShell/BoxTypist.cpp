/*
 * Turns keystrokes into queued coroutines and runs them one at a time against a remote session.
 * Starting a run asks the target function for a device, stores a shared session and queues the
 * connection; text queues behind it, and stopping queues the disconnect. Operations on a session
 * pass through a guard that marks it broken on an exception. Since an await can outlast both the
 * typist and the run, code that resumes checks a QPointer to the typist and whether its session is
 * still the current one.
 */
#include "AppShell/BoxTypist.h"

#include "AppShell/Notices.h"
#include "CoreKit/DetachedTask.h"
#include "Platform/Error.h"
#include "TVKit/AndroidTV/AndroidTVError.h"
#include "TVKit/AndroidTV/AndroidTVRemote.h"
#include "TVKit/NetworkLog.h"
#include "TVKit/TVStore.h"

#include <QPointer>

namespace halvorane {

namespace {

bool typesItself(const TVIdentity &tv) { return tv.driver == TVDriverKind::androidTV || tv.androidRemote; }

// True unless the chosen TV is still at the host it was typed at.
QCoro::Task<bool> tvMoved(QPointer<TVStore> store, QString host) {
    if (!store)
        co_return true;
    co_await store->refreshStatus();
    // The store is tested again because it can be destroyed while refreshStatus() is suspended. A
    // TV no longer chosen also counts as moved; the target function then finds none and begin()
    // passes on the first failure.
    co_return !store || !store->selected() || store->selected()->host != host;
}

} // namespace

BoxTypist::BoxTypist(TargetFunction target, Notices &notices, QObject *parent)
    : QObject(parent), m_target(std::move(target)), m_notices(notices) {}

BoxTypist::~BoxTypist() = default;

QString BoxTypist::typingFailureMessage(const std::exception &error, const QString &name) {
    const auto *android = dynamic_cast<const TypedError<AndroidTVError> *>(&error);
    if (android && android->kind() == AndroidTVError::notPaired)
        return name + QStringLiteral(" doesn't recognize this computer. Add it again in Settings.");
    return name + QStringLiteral(" isn't answering. Check that it's on and on the same network as this computer.");
}

std::optional<BoxTypist::Target> BoxTypist::tvTypingTarget(TVStore &tvStore) {
    const std::optional<TVIdentity> &tv = tvStore.selected();
    if (!tv)
        return std::nullopt;
    std::shared_ptr<AndroidTVRemote> remote = tv->makeTypingRemote();
    if (!remote)
        return std::nullopt;
    return Target{tv->tvDisplayName(), std::move(remote),
                  [store = QPointer<TVStore>(&tvStore), host = tv->host] { return tvMoved(store, host); }};
}

std::optional<BoxTypist::Target> BoxTypist::boxTypingTarget(const QString &name, const QString &host,
                                                            std::shared_ptr<AndroidTVRemote> remote,
                                                            std::function<QCoro::Task<bool>()> relocate,
                                                            const TVStore &tvStore) {
    if (!remote)
        return std::nullopt;
    const std::optional<TVIdentity> &tv = tvStore.selected();
    // Both conditions are needed: a chosen TV at this host that can't be typed into leaves the box
    // as the way in, and one at another host is a different device.
    if (tv && typesItself(*tv) && tv->host == host)
        return std::nullopt;
    return Target{name, std::move(remote), std::move(relocate)};
}

void BoxTypist::setStatus(std::optional<QString> status) {
    // Letters that leave the same text box open give the same line, so they emit nothing.
    if (status == m_status)
        return;
    m_status = std::move(status);
    emit statusChanged();
}

void BoxTypist::startTyping() {
    // Stopping first queues the old session's disconnect ahead of the new connection. The new
    // session is stored before beginTyping() because enqueue() drops operations while m_session is
    // null.
    stopTyping();
    std::optional<Target> target = m_target();
    if (!target)
        return;
    m_session = std::make_shared<Session>(Session{target->name, target->remote});
    setStatus(QStringLiteral("Connecting to ") + target->name + QStringLiteral("…"));
    beginTyping(m_session, std::move(*target));
}

void BoxTypist::stopTyping() {
    clearStatus();
    // m_session is emptied before the disconnect is queued, so a late answer from the old run no
    // longer matches in updateTypingStatus(). Operations already queued hold the session
    // themselves and still run.
    if (std::shared_ptr<Session> session = std::exchange(m_session, nullptr))
        endTyping(std::move(session));
}

void BoxTypist::beginTyping(std::shared_ptr<Session> session, Target target) {
    enqueue(std::move(session), [this, target](std::shared_ptr<Session> s) { return begin(std::move(s), target); });
}

void BoxTypist::typeText(QString text) {
    // Binds the text to the session current at the keystroke, so letters queued before a restart
    // don't end up in the new run.
    enqueue(m_session, [this, text](std::shared_ptr<Session> s) { return type(std::move(s), text); });
}

void BoxTypist::deleteBackward() {
    enqueue(m_session, [this](std::shared_ptr<Session> s) { return erase(std::move(s)); });
}

void BoxTypist::submitText() {
    enqueue(m_session, [this](std::shared_ptr<Session> s) { return enter(std::move(s)); });
}

void BoxTypist::endTyping(std::shared_ptr<Session> session) {
    enqueueAlways([this, session]() { return disconnect(session); });
}

void BoxTypist::showTypingFailure() {
    // Queued like the rest, so that failures of earlier operations are recorded before it looks
    // for one.
    enqueueAlways([this]() { return showFailure(); });
}

void BoxTypist::enqueue(std::shared_ptr<Session> session, SessionOperation operation) {
    if (!m_session)
        return;
    enqueueAlways([this, session = std::move(session), operation = std::move(operation)]() {
        return runGuarded(session, operation);
    });
}

void BoxTypist::enqueueAlways(Operation operation) {
    m_queue.append(std::move(operation));
    if (m_isRunning)
        return;
    // Set before the coroutine starts, so that a call made while it runs only appends, and the
    // loop already running picks the operation up.
    m_isRunning = true;
    startDetached(this, &BoxTypist::drain);
}

QCoro::Task<> BoxTypist::drain() {
    QPointer<BoxTypist> self(this);
    while (!m_queue.isEmpty()) {
        // Taken out before the await, as more can be appended meanwhile; the local keeps the
        // callable and its captures alive until it has finished.
        const Operation operation = m_queue.takeFirst();
        try {
            co_await operation();
        } catch (const std::exception &) {
            // Only a disconnect gets here, and it never fails; the queue goes on regardless.
        }
        // The typist may have been destroyed during the await; its queue and flag must not be
        // touched then.
        if (!self)
            co_return;
    }
    m_isRunning = false;
}

QCoro::Task<> BoxTypist::runGuarded(std::shared_ptr<Session> session, SessionOperation operation) {
    // Tested when the operation's turn comes, not when it is queued: with three letters waiting
    // and the first one failing, the other two are skipped.
    if (session->isBroken)
        co_return;
    QPointer<BoxTypist> self(this);
    try {
        co_await operation(session);
    } catch (const std::exception &error) {
        if (self)
            noteFailure(session, error);
    }
}

void BoxTypist::noteFailure(const std::shared_ptr<Session> &session, const std::exception &error) {
    session->isBroken = true;
    // Kept even when the session has already been ended, so it can still be shown on closing; a
    // newer failure replaces it. Only the current session may change the status line.
    m_failure = typingFailureMessage(error, session->name);
    networkLog().error(QStringLiteral("Typing on the Android device failed: ") + messageOf(error));
    if (m_session == session)
        setStatus(session->name + QStringLiteral(" isn't answering."));
}

QCoro::Task<> BoxTypist::begin(std::shared_ptr<Session> session, Target target) {
    QPointer<BoxTypist> self(this);
    std::exception_ptr firstFailure;
    try {
        co_await session->remote->textField();
    } catch (const std::exception &) {
        // co_await isn't allowed inside a catch handler, so the exception is kept and dealt with
        // below.
        firstFailure = std::current_exception();
    }
    if (firstFailure) {
        bool moved = false;
        if (target.relocate)
            moved = co_await target.relocate();
        if (!self)
            co_return;
        std::optional<Target> relocated;
        if (moved)
            relocated = m_target();
        // Not moved, or no target any more: the first exception goes up to runGuarded(), which
        // breaks the session.
        if (!relocated)
            std::rethrow_exception(firstFailure);
        co_await session->remote->disconnect();
        // Replaced inside the shared session, so letters already queued behind the connection use
        // the new remote when their turn comes.
        session->remote = relocated->remote;
    }
    // Reached on both paths. After a swap this is the new remote's first request, and its failure
    // is final: there is no second relocation.
    const std::optional<BoxField> field = co_await session->remote->textField();
    if (self)
        updateTypingStatus(session, field.has_value());
}

QCoro::Task<> BoxTypist::type(std::shared_ptr<Session> session, QString text) {
    QPointer<BoxTypist> self(this);
    const bool open = co_await session->remote->insertText(std::move(text));
    if (self)
        updateTypingStatus(session, open);
}

QCoro::Task<> BoxTypist::erase(std::shared_ptr<Session> session) {
    QPointer<BoxTypist> self(this);
    const bool open = co_await session->remote->deleteBackward();
    if (self)
        updateTypingStatus(session, open);
}

QCoro::Task<> BoxTypist::enter(std::shared_ptr<Session> session) {
    QPointer<BoxTypist> self(this);
    const bool open = co_await session->remote->pressEnter();
    if (self)
        updateTypingStatus(session, open);
}

QCoro::Task<> BoxTypist::disconnect(std::shared_ptr<Session> session) { co_await session->remote->disconnect(); }

QCoro::Task<> BoxTypist::showFailure() {
    // The exchange empties m_failure, so a second call shows nothing until another failure.
    if (std::optional<QString> message = std::exchange(m_failure, std::nullopt))
        m_notices.showNotice(QStringLiteral("Your text didn't arrive"), *message);
    co_return;
}

void BoxTypist::updateTypingStatus(const std::shared_ptr<Session> &session, bool hasTextBox) {
    if (m_session != session)
        return;
    setStatus(hasTextBox ? QStringLiteral("Typing into the text box on ") + session->name + QStringLiteral(".")
                         : session->name + QStringLiteral(" has no text box open."));
}

} // namespace halvorane
