#pragma once
// A Roku on loopback speaking ECP on port 8060 (the port is fixed, so tests run in a network
// namespace of their own): key presses and launches recorded, the apps list, the active app and the
// device description served from its state. It can refuse control (403, the limited mode), fail
// one key press, or answer any path with a scripted reply.

#include "support/FakeHTTPServer.h"

#include <QStringList>

namespace halvorane::test {

class FakeRokuTV : public QObject {
    Q_OBJECT
public:
    explicit FakeRokuTV(const QString &host = QStringLiteral("127.0.0.1"), QObject *parent = nullptr);

    bool isListening() const { return m_server.isListening(); }
    FakeHTTPServer &server() { return m_server; }

    // The keys pressed ("Select", "Lit_%20"), as they came in the path.
    const QStringList &keys() const { return m_keys; }
    const QStringList &launches() const { return m_launches; }
    void clear();

    QString serial = QStringLiteral("YJ0012345678");
    QString name = QStringLiteral("Bedroom Roku TV");
    bool isTV = true;
    // (id, name) pairs of "/query/apps"; HDMI inputs are apps "tvinput.hdmiN".
    QList<QPair<QString, QString>> apps{{"12", "Netflix"},           {"13", "Prime Video"},
                                        {"837", "YouTube"},          {"tvinput.hdmi1", "HDMI 1"},
                                        {"tvinput.hdmi2", "HDMI 2"}, {"tvinput.hdmi3", "HDMI 3"}};
    // The id of "/query/active-app"; none: the home screen (no app element).
    std::optional<QString> activeApp;
    // Every request gets 403, as in the limited mode of "Control by mobile apps".
    bool refusesControl = false;
    // The key press with this number (counted from 1 over the TV's life) gets a 500.
    int failingKey = 0;
    // Every request for the path gets this reply instead.
    void setReply(const QByteArray &path, FakeHTTPServer::Reply reply) { m_scripted.insert(path, reply); }

    QByteArray deviceInfo() const;
    QByteArray appsList() const;

signals:
    void keyPressed(const QString &key);

private:
    FakeHTTPServer::Reply answer(const FakeHTTPServer::Request &request);

    FakeHTTPServer m_server;
    QStringList m_keys;
    QStringList m_launches;
    int m_keyCount = 0;
    QMap<QByteArray, FakeHTTPServer::Reply> m_scripted;
};

} // namespace halvorane::test
