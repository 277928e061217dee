/*
 * Validates host, port and path before assembling a URL, and reports bad input as false, an
 * invalid QUrl or nullopt instead of throwing.
 */
#include "TVKit/TVURL.h"

#include <QHostAddress>
#include <QRegularExpression>

namespace halvorane {

bool isIPLiteralOrDNSName(QStringView host) {
    if (host.isEmpty())
        return false;
    QHostAddress address;
    // A scoped IPv6 address ("fe80::1%eth0") is no URL host.
    if (!host.contains(u'%') && address.setAddress(host.toString()))
        return true;
    static const QRegularExpression label(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?")));
    QString name = host.toString();
    // One trailing dot, the DNS root, is allowed: "tv.local." is checked as "tv.local".
    if (name.endsWith(u'.'))
        name.chop(1);
    if (name.isEmpty() || name.size() > 253)
        return false;
    // split keeps empty parts, so "a..b" yields an empty label, which the pattern rejects.
    for (const QString &part : name.split(u'.'))
        if (!label.match(part).hasMatch())
            return false;
    return true;
}

QUrl tvURL(const QString &scheme, const QString &host, int port, const QString &path) {
    if (!isIPLiteralOrDNSName(host) || port < -1 || port > 65535 || (!path.isEmpty() && !path.startsWith(u'/')))
        return {};
    QUrl url;
    url.setScheme(scheme);
    url.setHost(host, QUrl::StrictMode);
    url.setPort(port);
    url.setPath(path, QUrl::TolerantMode);
    return url.isValid() && !url.host().isEmpty() ? url : QUrl();
}

std::optional<QString> pathSegment(const QString &text) {
    if (text.isEmpty() || text == u"." || text == u"..")
        return std::nullopt;
    // The encoded text is pure ASCII, so Latin-1 loses nothing: "a/b" becomes "a%2Fb".
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

} // namespace halvorane
