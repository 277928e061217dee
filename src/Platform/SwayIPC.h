#pragma once
// sway's IPC: a request of one message type with a payload over the session's socket ($SWAYSOCK),
// answered by one JSON reply in the same "i3-ipc" framing. Each request opens its own connection
// and is bounded by a time-out, so a compositor that does not answer cannot hold the caller.

#include <QByteArray>
#include <QJsonDocument>
#include <QString>
#include <chrono>
#include <optional>

namespace halvorane::SwayIPC {

// Message types.
constexpr quint32 runCommand = 0;
constexpr quint32 getOutputs = 3;
constexpr quint32 getTree = 4;

constexpr std::chrono::milliseconds defaultTimeout{1000};
// Replies are small; a longer one is refused as malformed.
constexpr quint32 maximumReplyLength = 16 * 1024 * 1024;

struct Reply {
    std::optional<QJsonDocument> document;
    QString error; // why there is no document
};

// The socket of the session's sway; absent outside sway.
std::optional<QString> socketPath();

Reply request(quint32 type, const QByteArray &payload, std::chrono::milliseconds timeout = defaultTimeout);

// Runs one command line (commands separated by ";" or ","); answers the error of the first that
// failed, or of the request; none when all succeeded.
std::optional<QString> run(const QString &command, std::chrono::milliseconds timeout = defaultTimeout);

} // namespace halvorane::SwayIPC
