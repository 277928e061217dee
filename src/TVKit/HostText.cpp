#include "TVKit/HostText.h"

#include <algorithm>

namespace halvorane {

QString trimmingBlanks(QStringView text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text[start] == u' ' || text[start] == u'\t'))
        ++start;
    while (end > start && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.mid(start, end - start).toString();
}

QString trimmingWhitespace(const QString &text) {
    return trimmingBlanks(text.split(QLatin1Char('%'), Qt::SkipEmptyParts).value(0));
}

std::optional<QString> ipv4Text(const QHostAddress &host) {
    if (host.protocol() != QAbstractSocket::IPv4Protocol)
        return std::nullopt;
    return host.toString();
}

bool isIPOrDNSName(QStringView host) {
    const auto addressCharacter = [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F') || c == u'.' ||
               c == u':';
    };
    // QHostAddress forgives blanks around an address; a URL host must not have them.
    if (std::all_of(host.begin(), host.end(), addressCharacter) && !QHostAddress(host.toString()).isNull())
        return true;
    if (host.endsWith(u'.'))
        host.chop(1);
    if (host.isEmpty() || host.size() > 253)
        return false;
    for (const QStringView label : host.tokenize(u'.')) {
        if (label.isEmpty() || label.size() > 63 || label.startsWith(u'-') || label.endsWith(u'-'))
            return false;
        for (const QChar c : label)
            if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'-'))
                return false;
    }
    return true;
}

std::optional<QUrl> tvURL(const QString &scheme, const QString &host, int port, const QString &path) {
    if (!isIPOrDNSName(host))
        return std::nullopt;
    QUrl url;
    url.setScheme(scheme);
    url.setHost(host);
    url.setPort(port);
    url.setPath(path, QUrl::TolerantMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

} // namespace halvorane
