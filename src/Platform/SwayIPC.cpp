/*
 * Sends one framed request to sway over a local socket and blocks until the JSON reply is parsed
 * or a step fails. `request` writes the message, reads the fixed header, and takes from it the
 * length of the body to read. `run` builds on it and reduces the list of command results to the
 * first error. Failures come back as text, not as exceptions.
 */
#include "Platform/SwayIPC.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QLocalSocket>
#include <QtEndian>

namespace halvorane {

namespace {

const QByteArray magic = QByteArrayLiteral("i3-ipc");
// The magic, the payload length and the message type: 14 bytes.
constexpr int headerLength = 6 + 4 + 4;

QByteArray message(quint32 type, const QByteArray &payload) {
    QByteArray bytes = magic;
    // Both fields go out in the host's byte order, as this protocol expects. A 6-byte payload such
    // as "reload" gives 14 + 6 = 20 bytes.
    const quint32 fields[2] = {quint32(payload.size()), type};
    bytes.append(reinterpret_cast<const char *>(fields), sizeof fields);
    return bytes + payload;
}

// Reads exactly `count` bytes before the deadline; fewer when the socket closes or time runs out.
QByteArray readExactly(QLocalSocket &socket, qint64 count, const QDeadlineTimer &deadline) {
    QByteArray bytes;
    while (bytes.size() < count) {
        // Buffered bytes are checked first, because the wait reports only newly arriving data; a
        // body that came along with its header would otherwise wait until the deadline.
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(int(deadline.remainingTime())))
            break;
        bytes += socket.read(count - bytes.size());
    }
    return bytes;
}

SwayIPC::Reply failure(const QString &error) { return {std::nullopt, QStringLiteral("sway IPC: ") + error}; }

} // namespace

std::optional<QString> SwayIPC::socketPath() {
    const QString path = qEnvironmentVariable("SWAYSOCK");
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

SwayIPC::Reply SwayIPC::request(quint32 type, const QByteArray &payload, std::chrono::milliseconds timeout) {
    const std::optional<QString> path = socketPath();
    if (!path)
        return failure(QStringLiteral("SWAYSOCK is not set"));
    // One deadline covers connecting and both reads: with 1000 ms, a connection that takes 300
    // leaves 700 for the rest.
    const QDeadlineTimer deadline(timeout);
    QLocalSocket socket;
    socket.connectToServer(*path);
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return failure(socket.errorString());
    socket.write(message(type, payload));
    const QByteArray header = readExactly(socket, headerLength, deadline);
    if (header.size() < headerLength)
        return failure(deadline.hasExpired() ? QStringLiteral("no answer in time") : socket.errorString());
    if (!header.startsWith(magic))
        return failure(QStringLiteral("malformed reply"));
    // The length sits at offset 6, which is not aligned for a 32-bit read.
    const quint32 length = qFromUnaligned<quint32>(header.constData() + magic.size());
    // Checked before the body is read, so the header cannot make the buffer grow past the limit.
    if (length > maximumReplyLength)
        return failure(QStringLiteral("reply too long"));
    const QByteArray body = readExactly(socket, length, deadline);
    if (body.size() < qsizetype(length))
        return failure(deadline.hasExpired() ? QStringLiteral("no answer in time") : socket.errorString());
    QJsonParseError error{};
    QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (document.isNull())
        return failure(error.errorString());
    return {std::move(document), {}};
}

std::optional<QString> SwayIPC::run(const QString &command, std::chrono::milliseconds timeout) {
    const Reply reply = request(runCommand, command.toUtf8(), timeout);
    if (!reply.document)
        return reply.error;
    if (!reply.document->isArray())
        return QStringLiteral("sway IPC: malformed reply");
    for (const QJsonValue &result : reply.document->array()) {
        const QJsonObject object = result.toObject();
        // A missing or non-boolean "success" counts as failure, as does an entry that is no
        // object. An empty array passes as success.
        if (!object.value(QLatin1String("success")).toBool())
            return object.value(QLatin1String("error")).toString(QStringLiteral("sway IPC: command failed"));
    }
    return std::nullopt;
}

} // namespace halvorane
