#pragma once
// A PulseAudio server of the test's own with one null sink, made the default, so a test can pick
// the sound output without disturbing tests that share the session's server.

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

namespace halvorane::test {

class PrivateSoundServer {
public:
    ~PrivateSoundServer();

    // Starts the server with one sink (`sinkProperties` as module-null-sink takes them) and
    // waits for it; answers why it could not, or an empty text.
    QString start(const QString &sinkName, const QString &sinkProperties);
    // Ends the server by its process and waits until it is gone; `start` runs it again on the
    // same address.
    void stop();
    // The address for PULSE_SERVER.
    const QString &address() const { return m_address; }
    // Runs pactl on this server; answers its exit code (-1 when it crashed) and, in `output`, what
    // it printed.
    int pactl(const QStringList &arguments, QString *output = nullptr);

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_address;
};

} // namespace halvorane::test
