#pragma once
// A Secret Service of the test's own: a fresh, unlocked gnome-keyring on a private session bus,
// made this process's session bus (DBUS_SESSION_BUS_ADDRESS). Start it before anything in the
// process connects to the session bus. `stop` freezes the daemon by its PID, so that the store is
// there but never answers; `resume` lets it go on; `restart` ends the daemon and starts a new one on
// the same keyring files, as a desktop does after a crash or an update. Both processes end when the
// object goes.

#include <QProcess>
#include <QTemporaryDir>

namespace halvorane::test {

class PrivateSecretService {
public:
    ~PrivateSecretService();

    // Starts the bus and the keyring and waits for them; answers why it could not, or an empty text.
    QString start();
    void stop();
    void resume();
    // Answers why the new daemon could not take over, or an empty text.
    QString restart();

private:
    QString startBus();
    QString startKeyring();
    void signalKeyring(int signal);

    QTemporaryDir m_dir;
    QProcess m_bus;
    QProcess m_keyring;
    QString m_address;
};

} // namespace halvorane::test
