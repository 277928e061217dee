/*
 * Runs the bundled program as a child process whose state, settings and runtime folders are
 * temporary. Objects made from one another share the session, so its folders last until the last
 * of them is gone. The log is read from the state folder, while standard error is collected from
 * the pipe.
 */
#include "support/BundledProgram.h"

#include <QFile>

#include <csignal>
#include <cstdio>

namespace halvorane::test {

BundledProgram::BundledProgram(const BundledProgram *sameSessionAs)
    : m_session(sameSessionAs ? sameSessionAs->m_session : std::make_shared<Session>()) {}

BundledProgram::~BundledProgram() {
    // Without a running process the pid is 0, and kill would signal the test's own process group.
    if (m_process.state() != QProcess::NotRunning)
        terminate();
    // What a forwarded channel would have shown, for the test's own output.
    std::fputs(qPrintable(errorText()), stderr);
}

bool BundledProgram::start(const QProcessEnvironment &extra, const QStringList &arguments) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A runtime folder of its own keeps copies of other tests out of its session; the desktop's
    // sound server is named outright.
    if (!env.contains(QStringLiteral("PULSE_SERVER")) && env.contains(QStringLiteral("XDG_RUNTIME_DIR")))
        env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") +
                                                       env.value(QStringLiteral("XDG_RUNTIME_DIR")) +
                                                       QStringLiteral("/pulse/native"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), m_session->state.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_session->config.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_session->runtime.path());
    env.remove(QStringLiteral("APP_SANDBOX_CONTAINER_ID"));
    // Inserted last, so the caller's values win over the session's folders.
    env.insert(extra);
    m_process.setProcessEnvironment(env);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.start(QStringLiteral(HALVORANE_APP_DIR "/bin/halvorane"), arguments);
    return m_process.waitForStarted();
}

int BundledProgram::terminate() {
    ::kill(pid_t(m_process.processId()), SIGTERM);
    return waitForExit();
}

int BundledProgram::waitForExit() {
    // Waits up to 15 seconds; a timeout and a crash both give -1.
    if (!m_process.waitForFinished(15000) || m_process.exitStatus() != QProcess::NormalExit)
        return -1;
    return m_process.exitCode();
}

QString BundledProgram::logText() const {
    QFile file(m_session->state.filePath(QStringLiteral("Logs/Halvorane/app.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString BundledProgram::errorText() {
    // Reading empties the pipe, so the text is added to what earlier calls collected.
    if (m_process.isOpen())
        m_errors += QString::fromUtf8(m_process.readAllStandardError());
    return m_errors;
}

} // namespace halvorane::test
