#pragma once
// Types the text typed in remote mode into the text box open on an Android device (an Android TV,
// or a separate Android TV box) over an Android TV remote session of its own. The operations of a
// typing run go to the device one after another, each once the one before has finished; a device
// that fails breaks the run (its later operations are skipped, its session still disconnected),
// says so in `status`, and the failure is shown once when remote mode closes. Observable: `status`.
// Main thread.

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace halvorane {

class AndroidTVRemote;
class Notices;
class TVStore;

class BoxTypist : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::optional<QString> status READ status NOTIFY statusChanged)
public:
    // A device to type into, made anew each time typing starts.
    struct Target {
        QString name;
        std::shared_ptr<AndroidTVRemote> remote; // a fresh session made for typing
        // True when the device may have moved and is worth trying again.
        std::function<QCoro::Task<bool>()> relocate;
    };
    using TargetFunction = std::function<std::optional<Target>()>;

    // One typing run's session, shared by the typist and its queued operations.
    struct Session {
        QString name;
        std::shared_ptr<AndroidTVRemote> remote;
        bool isBroken = false;
    };

    BoxTypist(TargetFunction target, Notices &notices, QObject *parent = nullptr);
    ~BoxTypist() override;

    // The line the on-screen remote shows for this typist; none while not typing.
    const std::optional<QString> &status() const { return m_status; }
    void clearStatus() { setStatus(std::nullopt); }
    // A message waiting to be shown when remote mode closes.
    const std::optional<QString> &failure() const { return m_failure; }
    std::optional<Target> target() const { return m_target(); }
    const std::shared_ptr<Session> &session() const { return m_session; }
    // Whether operations are queued or running.
    bool isBusy() const { return m_isRunning; }

    // Starts a typing run on the target: a new session ("Connecting to " + name + "…") that
    // connects first. Nothing without a target.
    void startTyping();
    // Ends the current run: the session is taken out, `status` cleared, and the session's remote
    // disconnected after the last queued operation.
    void stopTyping();

    // The operations of a run, each queued behind the one before; nothing without a session.
    void beginTyping(std::shared_ptr<Session> session, Target target);
    void typeText(QString text); // only the characters just typed
    void deleteBackward();
    void submitText();
    // After the last operation: disconnects the session's remote, also of a broken session.
    void endTyping(std::shared_ptr<Session> session);
    // After the last operation: shows the waiting failure in a notice, once.
    void showTypingFailure();

    static QString typingFailureMessage(const std::exception &error, const QString &name);

    // The chosen TV when it types itself: an Android TV, or a TV with an Android TV keyboard remote.
    static std::optional<Target> tvTypingTarget(TVStore &tvStore);
    // The separate box: none without its remote, or when the chosen TV types itself at the box's
    // address (the box is the TV).
    static std::optional<Target> boxTypingTarget(const QString &name, const QString &host,
                                                 std::shared_ptr<AndroidTVRemote> remote,
                                                 std::function<QCoro::Task<bool>()> relocate, const TVStore &tvStore);

signals:
    void statusChanged();

private:
    using Operation = std::function<QCoro::Task<>()>;
    using SessionOperation = std::function<QCoro::Task<>(std::shared_ptr<Session>)>;

    void setStatus(std::optional<QString> status);
    // Queues an operation on a session while the typist has one; it is skipped once the session
    // is broken, and its failure breaks the session.
    void enqueue(std::shared_ptr<Session> session, SessionOperation operation);
    void enqueueAlways(Operation operation);
    QCoro::Task<> drain();
    QCoro::Task<> runGuarded(std::shared_ptr<Session> session, SessionOperation operation);
    QCoro::Task<> begin(std::shared_ptr<Session> session, Target target);
    QCoro::Task<> type(std::shared_ptr<Session> session, QString text);
    QCoro::Task<> erase(std::shared_ptr<Session> session);
    QCoro::Task<> enter(std::shared_ptr<Session> session);
    QCoro::Task<> disconnect(std::shared_ptr<Session> session);
    QCoro::Task<> showFailure();
    void updateTypingStatus(const std::shared_ptr<Session> &session, bool hasTextBox);
    void noteFailure(const std::shared_ptr<Session> &session, const std::exception &error);

    TargetFunction m_target;
    Notices &m_notices;
    std::optional<QString> m_status;
    std::optional<QString> m_failure;
    std::shared_ptr<Session> m_session;
    QList<Operation> m_queue;
    bool m_isRunning = false;
};

} // namespace halvorane
