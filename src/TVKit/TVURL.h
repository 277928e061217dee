#pragma once
// The address of a request to a TV, built from parts so that no text from outside (a host typed or
// advertised, an app id, a key) can change where the request goes: the host must be an IP literal
// or a DNS name, and a text that goes into the path is one segment.

#include <QString>
#include <QStringView>
#include <QUrl>
#include <optional>

namespace halvorane {

// An IPv4 or IPv6 literal, or a DNS name (dot-separated labels of letters, digits and hyphens,
// neither beginning nor ending with a hyphen).
bool isIPLiteralOrDNSName(QStringView host);
// "scheme://host:port" with the path (already percent-encoded where it needs to be; port -1 is the
// scheme's own); an invalid URL when the host is neither an IP literal nor a DNS name or a path is
// given that does not begin with "/".
QUrl tvURL(const QString &scheme, const QString &host, int port, const QString &path);
// The text percent-encoded as one path segment ("/" and every other reserved character escaped);
// none for an empty text, "." and "..", which no escape keeps from being read as steps in the path.
std::optional<QString> pathSegment(const QString &text);

} // namespace halvorane
