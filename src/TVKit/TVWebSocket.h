#pragma once
// The WebSockets to TVs (LG SSAP and pointer input, the Samsung remote channel): TLS settled by the
// TV trust delegate before the upgrade request goes out, and incoming messages and frames bounded
// like HTTP replies, so a flooding TV is cut off with close code 1009 and reads as a parse error.

#include "TVKit/TVTrustDelegate.h"

#include <QCoroTask>
#include <QUrl>
#include <QWebSocket>
#include <chrono>
#include <exception>
#include <memory>

namespace halvorane {

// A socket, not yet opened, whose handshakes `trust` decides; a child of `parent`.
QWebSocket *makeTVWebSocket(TVTrustDelegate &trust, QObject *parent);
// Opens the socket and waits until it is connected; throws its failure (`webSocketFailure`), or
// `URLError::timedOut` when it is not connected within the time-out.
QCoro::Task<> openTVWebSocket(QWebSocket *socket, QUrl url, std::chrono::milliseconds timeout,
                              std::shared_ptr<TVTrustDelegate> trust);
// Why the socket failed or closed: `TVError::certificateChanged` when the TV presented another
// certificate than the pinned one, `URLError::cannotParseResponse` for a message over the limit or
// frames that break the protocol, else the socket's error (a plain close reads as a lost connection).
std::exception_ptr webSocketFailure(const QWebSocket &socket, const TVTrustDelegate &trust);
// Sends one text message; false when the socket is not open or took nothing.
bool sendTextFrame(QWebSocket &socket, const QString &text);
// Lets the socket go: no more signals reach its users, a connected one is closed with the code
// (and deleted once that is done), any other one is aborted and deleted.
void releaseTVWebSocket(QWebSocket *socket, QWebSocketProtocol::CloseCode code);

} // namespace halvorane
