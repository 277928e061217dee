#pragma once
// The URL-loading and connection failures the program reports, each with the fixed English text the
// user reads in status lines. Protocol code uses the first four for its own findings; transport
// failures from Qt's network classes are mapped onto the rest.

#include "Platform/Error.h"

#include <QAbstractSocket>
#include <QNetworkReply>

namespace halvorane {

enum class URLError {
    badURL,              // no URL can be formed
    cannotParseResponse, // a reply lacks the expected content
    badServerResponse,   // an unexpected HTTP status
    cannotConnectToHost, // refused, or a required port is closed
    timedOut,
    cannotFindHost,
    networkConnectionLost,
    secureConnectionFailed,
    serverCertificateUntrusted,
    cancelled,
    notConnectedToInternet,
    unknown,
};

QString errorMessage(URLError kind);
const char *errorDomain(URLError kind);

using URLFailure = TypedError<URLError>;

URLError urlError(QNetworkReply::NetworkError error);
URLError urlError(QAbstractSocket::SocketError error);

} // namespace halvorane
