/*
 * Plays the TV's end of both ports. An accepted connection gets a Link in m_links that lives until
 * its socket disconnects. Decrypted bytes gather in the link's buffer, readFrom cuts them into
 * frames, and each frame goes to the pairing or the remote handler according to the port it came
 * in on. The handlers choose a reply by the field number they find, record what the client sent
 * and emit signals for the test. Pairing and remote links meet in pairedClients: a fingerprint
 * stored there by pairing lets that client stay on the remote port.
 */
#include "support/FakeAndroidTV.h"

#include "TVKit/AndroidTV/ClientIdentity.h"
#include "TVKit/AndroidTV/ProtoWire.h"
#include "TVKit/TVTrustDelegate.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace halvorane::test {

// A listener that hands each connection to the fake as a server-side TLS socket.
class FakeAndroidTV::Server : public QTcpServer {
public:
    // The fake is the QObject parent, so the listener is deleted along with it.
    Server(FakeAndroidTV *tv, bool remote) : QTcpServer(tv), m_tv(tv), m_remote(remote) {}

protected:
    // Replaces QTcpServer's own handling, which would queue a plain QTcpSocket; TLS needs a
    // QSslSocket built on the descriptor.
    void incomingConnection(qintptr descriptor) override {
        auto *socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        m_tv->accept(socket, m_remote);
    }

private:
    FakeAndroidTV *m_tv;
    bool m_remote;
};

namespace {

// Wraps content as a sub-message; nested calls build a message from the inside out.
QByteArray field(int number, const QByteArray &content) {
    QByteArray message;
    appendLengthDelimited(number, content, message);
    return message;
}

QByteArray boxFieldStatus(const BoxField &box) {
    QByteArray status;
    appendVarintField(1, box.counter, status);
    appendStringField(2, box.value, status);
    appendVarintField(3, box.selectionStart, status);
    appendVarintField(4, box.selectionEnd, status);
    return status;
}

} // namespace

// A failed listen raises nothing here, so ask isListening before relying on the fake. With port 0
// the system picks a free port, which remotePort then reports.
FakeAndroidTV::FakeAndroidTV(TestCertificate identity, const QHostAddress &address, quint16 remotePort,
                             quint16 pairingPort, QObject *parent)
    : QObject(parent), m_identity(std::move(identity)), m_address(address), m_remote(new Server(this, true)),
      m_pairing(new Server(this, false)) {
    m_remote->listen(address, remotePort);
    m_pairing->listen(address, pairingPort);
}

FakeAndroidTV::~FakeAndroidTV() {
    for (auto it = m_links.begin(); it != m_links.end(); ++it)
        if (it->socket)
            it->socket->abort();
}

bool FakeAndroidTV::isListening() const { return m_remote->isListening() && m_pairing->isListening(); }

quint16 FakeAndroidTV::remotePort() const { return m_remote->serverPort(); }

QString FakeAndroidTV::fingerprint() const { return certificateFingerprint(m_identity.certificate); }

// accept reads the identity for the TLS certificate and handlePairing reads it again for the code,
// so swap it between connections, not while a pairing is under way.
void FakeAndroidTV::setIdentity(TestCertificate identity) { m_identity = std::move(identity); }

// Counts TCP connections, so a link whose TLS has not finished or never starts is included; one
// that is already closing is not.
int FakeAndroidTV::openRemoteLinks() const {
    int open = 0;
    for (const Link &link : m_links)
        open += link.remote && link.socket && link.socket->state() == QAbstractSocket::ConnectedState;
    return open;
}

void FakeAndroidTV::accept(QSslSocket *socket, bool remote) {
    m_links.insert(socket, Link{socket, {}, remote, false, {}, {}});
    // Connected before the startsTLS check so that a silent link is cleaned up too. The socket is
    // still emitting when this runs, hence deleteLater.
    connect(socket, &QSslSocket::disconnected, this, [this, socket] {
        m_links.remove(socket);
        socket->deleteLater();
    });
    if (remote)
        ++remoteConnections;
    else
        ++pairingConnections;
    if (!startsTLS)
        return;
    QSslConfiguration configuration = m_identity.serverConfiguration();
    // QueryPeer asks for the client's certificate without insisting on a valid one; its
    // fingerprint identifies the client later.
    configuration.setPeerVerifyMode(QSslSocket::QueryPeer);
    socket->setSslConfiguration(configuration);
    // Verification errors must not end the handshake: who is known is decided in encrypted, by
    // fingerprint alone.
    connect(socket, &QSslSocket::sslErrors, socket, [socket] { socket->ignoreSslErrors(); });
    connect(socket, &QSslSocket::encrypted, this, [this, socket] { encrypted(socket); });
    connect(socket, &QSslSocket::readyRead, this, [this, socket] { readFrom(socket); });
    socket->startServerEncryption();
}

// On a pairing link this only notes the fingerprint, as the client speaks first there. A client
// without a certificate keeps an empty one.
void FakeAndroidTV::encrypted(QSslSocket *socket) {
    Link &link = m_links[socket];
    if (!socket->peerCertificate().isNull())
        link.client = certificateFingerprint(socket->peerCertificate());
    if (!link.remote)
        return;
    if (!acceptsUnknownClients && !pairedClients.contains(link.client)) {
        socket->disconnectFromHost(); // a client it does not know
        return;
    }
    send(socket, configureMessage(features, model, vendor));
}

void FakeAndroidTV::readFrom(QSslSocket *socket) {
    // Indexing m_links with a socket already removed would create an empty link for it.
    if (!m_links.contains(socket))
        return;
    m_links[socket].buffer += socket->readAll();
    // One read may hold several frames or part of one: whole frames are handled in turn and the
    // rest waits for the next readyRead. The link is looked up again on each pass because a slot
    // run by a handler's signal may have closed it.
    while (m_links.contains(socket)) {
        Link &link = m_links[socket];
        std::optional<QByteArray> message;
        try {
            message = readVarintFrame(link.buffer);
        } catch (const Error &) {
            // Aborting emits disconnected, which removes the link, so the reference to it must not
            // be used afterwards.
            socket->abort();
            return;
        }
        if (!message)
            return;
        if (link.remote)
            handleRemote(link, *message);
        else
            handlePairing(link, *message);
    }
}

// The steps are told apart by payload field: 10 is answered with 11, 20 with 20, 30 with 31 and 40
// with 41. Messages are counted even when answersPairing is false.
void FakeAndroidTV::handlePairing(Link &link, const QByteArray &message) {
    const ProtoReader reader(message);
    QSslSocket *socket = link.socket;
    ++pairingMessages;
    if (!answersPairing)
        return;
    if (reader.fields().contains(10)) {
        // With a requestStatus other than 200 the reply carries the status without field 11, and
        // the link stays open.
        send(socket, pairingReply(11, requestStatus));
    } else if (reader.fields().contains(20)) {
        send(socket, pairingReply(20));
    } else if (reader.fields().contains(30)) {
        send(socket, pairingReply(31));
        // The code: the digest's first byte, then two random bytes, over both public keys.
        const RSAPublicKeyNumbers client = rsaPublicKeyNumbers(socket->peerCertificate());
        const RSAPublicKeyNumbers tv = rsaPublicKeyNumbers(m_identity.certificate);
        QByteArray nonce(2, '\0');
        for (char &byte : nonce)
            byte = char(QRandomGenerator::global()->bounded(256));
        QCryptographicHash digest(QCryptographicHash::Sha256);
        // The order is part of the protocol: client modulus and exponent, TV modulus and exponent,
        // then the nonce. A client that hashes them differently gets another secret and is
        // refused.
        digest.addData(client.modulus + client.exponent + tv.modulus + tv.exponent + nonce);
        // Kept on the link, so a code is good only for the connection that asked for it; m_code
        // just holds the latest one shown.
        link.expectedSecret = digest.result();
        // Six hex digits: a digest starting with 0A and a nonce of 3F C2 show as 0A3FC2. The first
        // pair lets a client check a typed code against its own digest.
        m_code = QString::fromLatin1((link.expectedSecret.left(1) + nonce).toHex()).toUpper();
        emit codeShown(m_code);
    } else if (const auto secret = reader.nested(40)) {
        if (secret->fields().value(1).value(0) == ProtoReader::Value(link.expectedSecret)) {
            // Stored before the reply goes out, so a client that turns to the remote port at once
            // is already known.
            pairedClients.insert(link.client);
            send(socket, pairingReply(41));
            emit paired();
        } else {
            // Nothing is reset after a wrong secret, so the client can try again with the same
            // code.
            send(socket, pairingReply(41, 402));
        }
    }
}

// The raw message is recorded before it is looked at, so one that fits no branch still shows up in
// remoteMessages. The first matching field decides, and a missing number is recorded as 0.
void FakeAndroidTV::handleRemote(Link &link, const QByteArray &message) {
    remoteMessages.append(message);
    const ProtoReader reader(message);
    QSslSocket *socket = link.socket;
    if (reader.fields().contains(1)) {
        // An empty set-active; the client's own field 2 in return is what makes the link active.
        if (answersConfiguration)
            send(socket, field(2, QByteArray()));
    } else if (const auto active = reader.nested(2)) {
        activeFeatures.append(qint64(active->number(1).value_or(0)));
        link.active = true;
        if (volume)
            send(socket, volumeReport(volume->level, volume->max, volume->muted));
        if (textField)
            send(socket, textFieldReport(textApp, m_imeCounter, *textField));
        // Emitted after the volume and text box are written, so whatever a slot sends follows
        // them.
        emit clientActive();
    } else if (const auto pong = reader.nested(9)) {
        pingAnswers.append(qint64(pong->number(1).value_or(0)));
    } else if (const auto key = reader.nested(10)) {
        keys.append(int(key->number(1).value_or(0)));
        emit keyReceived(keys.last());
    } else if (const auto link90 = reader.nested(90)) {
        appLinks.append(link90->string(1).value_or(QString()));
    } else if (reader.fields().contains(21)) {
        applyEdit(message);
    }
    emit remoteMessageReceived();
}

// The edit lies three levels down: field 21, its field 3, then that one's field 2. If a level is
// missing, nothing is recorded.
void FakeAndroidTV::applyEdit(const QByteArray &message) {
    const auto batch = ProtoReader(message).nested(21);
    const auto status = batch ? batch->nested(3) : std::nullopt;
    const auto edit = status ? status->nested(2) : std::nullopt;
    if (!edit)
        return;
    const Edit made{qint64(batch->number(1).value_or(0)), qint64(batch->number(2).value_or(0)),
                    qint64(edit->number(1).value_or(0)), qint64(edit->number(2).value_or(0)),
                    edit->string(3).value_or(QString())};
    // Recorded even with no box open or echoing off, so a test can see edits that had no effect.
    edits.append(made);
    if (!textField || !echoesEdits)
        return;
    BoxField &box = *textField;
    // The end is exclusive: on "hello", start 1, end 3 and text "a" replace "el" and give "halo"
    // with the caret at 2. Equal start and end insert.
    box.value.replace(made.start, made.end - made.start, made.text);
    box.selectionStart = box.selectionEnd = made.start + made.text.size();
    // Both counters advance, so the new report differs from the one before even if the text does
    // not. It goes to every active link, not just the editor's.
    ++box.counter;
    ++m_imeCounter;
    sendTextField();
}

void FakeAndroidTV::send(QSslSocket *socket, const QByteArray &message) {
    if (socket)
        socket->write(frameMessage(message));
}

void FakeAndroidTV::forEachActive(const std::function<void(QSslSocket *)> &action) {
    // A copy, because an action may close a socket and so remove its link from m_links during the
    // loop.
    const QList<Link> links = m_links.values();
    for (const Link &link : links)
        if (link.remote && link.active && link.socket)
            action(link.socket);
}

void FakeAndroidTV::sendVolume(qint64 level, qint64 max, bool muted) { sendMessage(volumeReport(level, max, muted)); }

void FakeAndroidTV::sendPing(qint64 value) { sendMessage(pingRequest(value)); }

void FakeAndroidTV::sendTextField() {
    // Without a box the report names only the app and leaves out field 2, the box status.
    if (textField)
        sendMessage(textFieldReport(textApp, m_imeCounter, *textField));
    else
        sendMessage(field(20, field(1, field(12, textApp.toUtf8()))));
}

void FakeAndroidTV::sendMessage(const QByteArray &message) {
    forEachActive([this, &message](QSslSocket *socket) { send(socket, message); });
}

// Unlike sendMessage this does not require an active link, so a test can also send bad bytes in
// the middle of the handshake.
void FakeAndroidTV::sendRaw(const QByteArray &bytes) {
    const QList<Link> links = m_links.values();
    for (const Link &link : links)
        if (link.remote && link.socket)
            link.socket->write(bytes);
}

void FakeAndroidTV::closeRemoteLinks() {
    const QList<Link> links = m_links.values();
    for (const Link &link : links)
        if (link.remote && link.socket)
            link.socket->disconnectFromHost();
}

// Payload field 0 means status only; the link itself stays open, whereas dropPairingLink ends it.
void FakeAndroidTV::closePairingWindow(int status) {
    const QList<Link> links = m_links.values();
    for (const Link &link : links)
        if (!link.remote && link.socket)
            send(link.socket, pairingReply(0, status));
}

void FakeAndroidTV::dropPairingLink() {
    const QList<Link> links = m_links.values();
    for (const Link &link : links)
        if (!link.remote && link.socket)
            link.socket->disconnectFromHost();
}

// The empty payload goes in only with status 200: pairingReply(11, 400) yields just fields 1 and
// 2.
QByteArray FakeAndroidTV::pairingReply(int payloadField, int status) {
    QByteArray message;
    appendVarintField(1, 2, message);
    appendVarintField(2, status, message);
    if (payloadField && status == 200)
        appendLengthDelimited(payloadField, QByteArray(), message);
    return message;
}

QByteArray FakeAndroidTV::configureMessage(qint64 features, const QString &model, const QString &vendor) {
    QByteArray device;
    appendStringField(1, model, device);
    appendStringField(2, vendor, device);
    appendVarintField(3, 1, device);
    appendStringField(4, QStringLiteral("1"), device);
    QByteArray content;
    appendVarintField(1, features, content);
    appendLengthDelimited(2, device, content);
    return field(1, content);
}

QByteArray FakeAndroidTV::volumeReport(qint64 level, qint64 max, bool muted) {
    QByteArray content;
    appendVarintField(6, max, content);
    appendVarintField(7, level, content);
    appendVarintField(8, muted ? 1 : 0, content);
    return field(50, content);
}

QByteArray FakeAndroidTV::pingRequest(qint64 value) {
    QByteArray content;
    appendVarintField(1, value, content);
    return field(8, content);
}

QByteArray FakeAndroidTV::textFieldReport(const QString &app, qint64 imeCounter, const BoxField &box) {
    QByteArray appInfo;
    appendVarintField(1, imeCounter, appInfo);
    appendStringField(12, app, appInfo);
    QByteArray content;
    appendLengthDelimited(1, appInfo, content);
    appendLengthDelimited(2, boxFieldStatus(box), content);
    return field(20, content);
}

} // namespace halvorane::test
