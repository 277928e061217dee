/*
 * Builds the error for a refused command, with its message.
 */
#include "TVKit/TVRefused.h"

#include "TVKit/PeerText.h"

namespace halvorane {

namespace {

QString refusalMessage(int status, const std::optional<QString> &code) {
    return QStringLiteral("The TV refused the command (HTTP ") + QString::number(status) +
           (code ? QStringLiteral(", error ") + peerText(*code) : QString()) + QStringLiteral(").");
}

} // namespace

// The base class is initialised first, so the message reads code before it is moved into m_code.
TVRefused::TVRefused(int status, std::optional<QString> code)
    : Error(QStringLiteral("TVRefused"), status, refusalMessage(status, code)), m_status(status),
      m_code(std::move(code)) {}

} // namespace halvorane
