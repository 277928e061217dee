/*
 * Runs Xvfb as a child process and makes it this process's display. The shell sends the server's
 * descriptor 3 to a file in the temporary directory, `start` polls that file until a number
 * appears, and the destructor ends the child.
 */
#include "support/PrivateXServer.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>

namespace halvorane::test {

PrivateXServer::~PrivateXServer() {
    if (m_process.state() == QProcess::NotRunning)
        return;
    // Since the shell ran `exec`, this process is Xvfb itself, so the signal reaches the server.
    m_process.terminate();
    m_process.waitForFinished();
}

QString PrivateXServer::start() {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        return QStringLiteral("needs Xvfb");
    const QString displayFile = m_dir.filePath(QStringLiteral("display"));
    // -displayfd picks a free display and writes its number; -noreset keeps the server's state
    // when its last client leaves.
    m_process.start(QStringLiteral("sh"),
                    {QStringLiteral("-c"), QStringLiteral("exec Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp "
                                                          "-noreset 3>'%1' 2>/dev/null")
                                               .arg(displayFile)});
    if (!m_process.waitForStarted())
        return QStringLiteral("Xvfb did not start");
    const QDeadlineTimer deadline(10000);
    QFile file(displayFile);
    // A missing or still empty file just leads to another try.
    while (m_display.isEmpty()) {
        if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
            return QStringLiteral("Xvfb gave no display");
        if (file.open(QIODevice::ReadOnly)) {
            // The newline after the number must go: "5\n" becomes ":5".
            const QByteArray number = file.readAll().trimmed();
            file.close();
            if (!number.isEmpty())
                m_display = QStringLiteral(":") + QString::fromLatin1(number);
        }
        if (m_display.isEmpty())
            m_process.waitForFinished(20); // a bounded wait for the server's answer
    }
    // Set only on success, so a failed start leaves DISPLAY as it was.
    qputenv("DISPLAY", m_display.toUtf8());
    return {};
}

} // namespace halvorane::test
