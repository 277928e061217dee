#pragma once
// The program started from its bundle as a user starts it, in a user session of its own (state,
// settings and runtime folders), or as another copy in the session of one started before; its log
// file and its standard error can be read while it runs. SIGTERM ends it when the object goes.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>

namespace halvorane::test {

class BundledProgram {
public:
    // With a session of its own, or in the session of `sameSessionAs`.
    explicit BundledProgram(const BundledProgram *sameSessionAs = nullptr);
    ~BundledProgram();

    // The folder of its settings ("Halvorane/Halvorane.conf" inside), to fill before `start`.
    QString configFolder() const { return m_session->config.path(); }
    // Starts it with the session's environment plus `extra` (which may replace the folders) and
    // the given arguments; answers whether it started. The desktop's sound server stays reachable.
    bool start(const QProcessEnvironment &extra = {}, const QStringList &arguments = {});
    // Sends SIGTERM and waits; answers the exit code, or -1 when it did not end normally.
    int terminate();
    // Waits for it to end by itself; answers the exit code, or -1 when it did not end normally.
    int waitForExit();

    QString logText() const;
    // Everything it wrote on standard error so far.
    QString errorText();
    qint64 pid() const { return m_process.processId(); }

private:
    struct Session {
        QTemporaryDir state;
        QTemporaryDir config;
        QTemporaryDir runtime;
    };

    std::shared_ptr<Session> m_session;
    QProcess m_process;
    QString m_errors;
};

// Runs the event loop until `done` holds or the time is up; answers whether it holds. It sleeps
// between events and looks again each millisecond (for what no event announces, such as a line in
// the program's log): a wait that spins takes a core from the program it waits for.
template <typename Condition>
bool runUntil(Condition done, int milliseconds = 5000) {
    const QDeadlineTimer deadline(milliseconds);
    QTimer lookAgain;
    lookAgain.start(1);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

} // namespace halvorane::test
