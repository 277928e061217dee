#pragma once
// An Xvfb of the test's own, made this process's display (DISPLAY), so that a test may grab keys,
// take the focus or change the screen without disturbing tests that share the session's server.
// Start it before anything opens a display; it ends when the object goes (after the test functions).

#include <QProcess>
#include <QTemporaryDir>

namespace halvorane::test {

class PrivateXServer {
public:
    ~PrivateXServer();

    // Starts the server and waits for it; answers why it could not, or an empty text.
    QString start();
    const QString &display() const { return m_display; }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_display;
};

} // namespace halvorane::test
