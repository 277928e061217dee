#pragma once
// The host texts that discovery, identification and the SSDP search read and write: trimming what a
// user or a device typed around an address, and an address's dotted-decimal form; and the one rule
// for the hosts that go into a TV's URL.

#include <QHostAddress>
#include <QString>
#include <QStringView>
#include <QUrl>
#include <optional>

namespace halvorane {

// The text without its leading and trailing spaces and tabs (other white space stays).
QString trimmingBlanks(QStringView text);
// The first non-empty stretch before or between "%" signs, with blanks (spaces, tabs) trimmed.
QString trimmingWhitespace(const QString &text);
// The dotted-decimal text of an IPv4 address; none for IPv6 and null addresses.
std::optional<QString> ipv4Text(const QHostAddress &host);
// Whether a host text may go into a TV's URL: an IP address literal, or a DNS name (labels of
// letters, digits and inner hyphens, each 1 to 63 characters, 253 in all, an optional final dot).
// Anything else (a path, a port, user information, spaces) could change where a request goes.
bool isIPOrDNSName(QStringView host);
// The URL scheme://host:port + path (percent-encoded where it needs to be) for such a host; none for
// any other host text.
std::optional<QUrl> tvURL(const QString &scheme, const QString &host, int port, const QString &path = QString());

} // namespace halvorane
