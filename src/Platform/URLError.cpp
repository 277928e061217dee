/*
 * Turns Qt's network and socket error codes into the program's own kinds, and those kinds into
 * text. The two urlError overloads are separate tables, as Qt numbers the two enumerations
 * differently. A code without an entry of its own ends as unknown, except for a range of reply
 * errors that is caught as a whole. Neither table yields serverCertificateUntrusted: a failed TLS
 * handshake becomes secureConnectionFailed.
 */
#include "Platform/URLError.h"

namespace halvorane {

QString errorMessage(URLError kind) {
    // There is no default, so compilers can warn when a new kind has no text.
    switch (kind) {
    case URLError::badURL: return QStringLiteral("The URL is not valid.");
    case URLError::cannotParseResponse: return QStringLiteral("The server's response could not be read.");
    case URLError::badServerResponse: return QStringLiteral("The server returned an unexpected response.");
    case URLError::cannotConnectToHost: return QStringLiteral("Could not connect to the server.");
    case URLError::timedOut: return QStringLiteral("The request timed out.");
    case URLError::cannotFindHost: return QStringLiteral("A server with the specified hostname could not be found.");
    case URLError::networkConnectionLost: return QStringLiteral("The network connection was lost.");
    case URLError::secureConnectionFailed: return QStringLiteral("A secure connection to the server cannot be made.");
    case URLError::serverCertificateUntrusted: return QStringLiteral("The server's certificate is not trusted.");
    case URLError::cancelled: return QStringLiteral("The request was cancelled.");
    case URLError::notConnectedToInternet: return QStringLiteral("The network connection appears to be offline.");
    case URLError::unknown: return QStringLiteral("An unknown network error occurred.");
    }
    // Reached only for a value outside the enumeration.
    return {};
}

// The domain is the same for every kind, so the argument goes unused.
const char *errorDomain(URLError) { return "URLError"; }

// Exact codes are matched first, then the range below; the order matters because the protocol
// errors lie inside that range.
URLError urlError(QNetworkReply::NetworkError error) {
    switch (error) {
    case QNetworkReply::ConnectionRefusedError: return URLError::cannotConnectToHost;
    case QNetworkReply::RemoteHostClosedError: return URLError::networkConnectionLost;
    case QNetworkReply::HostNotFoundError: return URLError::cannotFindHost;
    case QNetworkReply::TimeoutError: return URLError::timedOut;
    case QNetworkReply::OperationCanceledError: return URLError::cancelled;
    case QNetworkReply::SslHandshakeFailedError: return URLError::secureConnectionFailed;
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::BackgroundRequestNotAllowedError: return URLError::notConnectedToInternet;
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError: return URLError::badURL;
    case QNetworkReply::ProtocolFailure: return URLError::cannotParseResponse;
    default: break;
    }
    // Qt groups its content errors in the 200s and server errors in the 400s, with protocol errors
    // between them. ContentNotFoundError (203) becomes badServerResponse, while proxy errors, in
    // the 100s, fall through to unknown.
    if (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownServerError)
        return URLError::badServerResponse;
    return URLError::unknown;
}

URLError urlError(QAbstractSocket::SocketError error) {
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError: return URLError::cannotConnectToHost;
    case QAbstractSocket::RemoteHostClosedError: return URLError::networkConnectionLost;
    case QAbstractSocket::HostNotFoundError: return URLError::cannotFindHost;
    case QAbstractSocket::SocketTimeoutError: return URLError::timedOut;
    // Qt reports a fault of the network itself here, such as an unplugged cable, so it counts as a
    // lost connection.
    case QAbstractSocket::NetworkError: return URLError::networkConnectionLost;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError: return URLError::secureConnectionFailed;
    case QAbstractSocket::OperationError: return URLError::cancelled;
    default: return URLError::unknown;
    }
}

} // namespace halvorane
