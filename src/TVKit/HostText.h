#pragma once
// The host texts that discovery, identification and the SSDP search read and write: trimming what a
// user or a device typed around an address, and an address's dotted-decimal form.

#include <QHostAddress>
#include <QString>
#include <QStringView>
#include <optional>

namespace halvorane {

// The text without its leading and trailing spaces and tabs (other white space stays).
QString trimmingBlanks(QStringView text);
// The first non-empty stretch before or between "%" signs, with blanks (spaces, tabs) trimmed.
QString trimmingWhitespace(const QString &text);
// The dotted-decimal text of an IPv4 address; none for IPv6 and null addresses.
std::optional<QString> ipv4Text(const QHostAddress &host);

} // namespace halvorane
