#pragma once
// An Android TV on loopback: TLS servers on its pairing port (6467) and remote port (6466) with a
// certificate made at test time, asking for the client's certificate. Pairing: it acknowledges the
// request, options and configuration, then shows a code derived from its nonce and both
// certificates' public keys (`codeShown`), and pairs the client whose secret proves the code.
// Remote: with a paired client it sends its configuration first, answers the client's
// configuration with set-active and, once the client is active, its volume and text box; it
// records keys, app links and text edits and echoes each edit with a new text-box report. Clients
// it does not know are closed right after TLS. Variants: silent TLS, no handshake, another
// certificate, failed statuses, raw frames (oversized, endless, malformed) and ping floods.

#include "TVKit/AndroidTV/AndroidTVRemoteMessages.h"
#include "support/TestCertificate.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSslSocket>
#include <QTcpServer>
#include <functional>
#include <optional>

namespace halvorane::test {

class FakeAndroidTV : public QObject {
    Q_OBJECT
public:
    struct Edit {
        qint64 imeCounter;
        qint64 fieldCounter;
        qint64 start;
        qint64 end;
        QString text;
    };

    // Listens at the address on the given ports (the TV's own by default).
    FakeAndroidTV(TestCertificate identity, const QHostAddress &address = QHostAddress::LocalHost,
                  quint16 remotePort = 6466, quint16 pairingPort = 6467, QObject *parent = nullptr);
    ~FakeAndroidTV() override;

    bool isListening() const;
    QString host() const { return m_address.toString(); }
    quint16 remotePort() const;
    QString fingerprint() const;
    // Presents another certificate from the next connection on.
    void setIdentity(TestCertificate identity);

    // ---- Pairing ----
    // The status the TV answers the pairing request with (200: it goes on).
    int requestStatus = 200;
    bool answersPairing = true; // false: it reads the pairing messages and never answers
    int pairingMessages = 0;
    QString shownCode() const { return m_code; }
    // The TV closes its pairing window: a failed status on the open pairing link.
    void closePairingWindow(int status = 400);
    // The pairing link ends without a word.
    void dropPairingLink();
    QSet<QString> pairedClients; // fingerprints of the client certificates that paired
    int pairingConnections = 0;

    // ---- Remote ----
    qint64 features = 639;
    QString model = QStringLiteral("Fake TV");
    QString vendor = QStringLiteral("Fakes Inc.");
    bool acceptsUnknownClients = false;
    bool answersConfiguration = true; // false: no set-active, the handshake never ends
    bool startsTLS = true;            // false: accepts TCP, never speaks TLS
    std::optional<AndroidTVMessages::Volume> volume = AndroidTVMessages::Volume{12, 100, false};
    // The text box open on the screen, none when none is.
    std::optional<BoxField> textField;
    QString textApp = QStringLiteral("com.example.search");
    bool echoesEdits = true;

    QList<int> keys;
    QStringList appLinks;
    QList<Edit> edits;
    QList<qint64> pingAnswers;
    QList<qint64> activeFeatures;     // the client's set-active values
    QList<QByteArray> remoteMessages; // every message a client sent on the remote port
    int remoteConnections = 0;
    int openRemoteLinks() const;

    // Sends to every active remote client.
    void sendVolume(qint64 level, qint64 max, bool muted);
    void sendPing(qint64 value);
    void sendTextField();
    void sendMessage(const QByteArray &message);
    // Bytes as they are, without a frame around them.
    void sendRaw(const QByteArray &bytes);
    void closeRemoteLinks();

    // The messages the TV writes.
    static QByteArray pairingReply(int payloadField, int status = 200);
    static QByteArray configureMessage(qint64 features, const QString &model, const QString &vendor);
    static QByteArray volumeReport(qint64 level, qint64 max, bool muted);
    static QByteArray pingRequest(qint64 value);
    static QByteArray textFieldReport(const QString &app, qint64 imeCounter, const BoxField &field);

signals:
    void codeShown(const QString &code);
    void paired();
    void keyReceived(int code);
    void remoteMessageReceived();
    void clientActive();

private:
    class Server;
    struct Link {
        QPointer<QSslSocket> socket;
        QByteArray buffer;
        bool remote = false;
        bool active = false;
        QString client; // the client certificate's fingerprint
        QByteArray expectedSecret;
    };

    void accept(QSslSocket *socket, bool remote);
    void encrypted(QSslSocket *socket);
    void readFrom(QSslSocket *socket);
    void handlePairing(Link &link, const QByteArray &message);
    void handleRemote(Link &link, const QByteArray &message);
    void applyEdit(const QByteArray &message);
    void send(QSslSocket *socket, const QByteArray &message);
    void forEachActive(const std::function<void(QSslSocket *)> &action);

    TestCertificate m_identity;
    QHostAddress m_address;
    Server *m_remote;
    Server *m_pairing;
    QHash<QSslSocket *, Link> m_links;
    QString m_code;
    qint64 m_imeCounter = 1;
};

} // namespace halvorane::test
