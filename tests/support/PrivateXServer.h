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

// The main() of a widget test that runs on an X server of its own; the test is skipped (77) when
// no server can be started.
#define HALVORANE_TEST_MAIN_ON_PRIVATE_X_SERVER(TestObject)                                                            \
    int main(int argc, char *argv[]) {                                                                                 \
        halvorane::test::PrivateXServer server;                                                                        \
        if (const QString problem = server.start(); !problem.isEmpty()) {                                              \
            qWarning("SKIP: %s", qPrintable(problem));                                                                 \
            return 77;                                                                                                 \
        }                                                                                                              \
        QApplication application(argc, argv);                                                                          \
        TestObject test;                                                                                               \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }
