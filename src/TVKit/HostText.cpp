/*
 * Small conversions without state, used on host texts before and after they become addresses.
 */
#include "TVKit/HostText.h"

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
    // The split comes before the trim, so blanks in front of a "%" go too: " tv %en0" gives "tv".
    // A text of nothing but "%" signs gives an empty string.
    return trimmingBlanks(text.split(QLatin1Char('%'), Qt::SkipEmptyParts).value(0));
}

std::optional<QString> ipv4Text(const QHostAddress &host) {
    if (host.protocol() != QAbstractSocket::IPv4Protocol)
        return std::nullopt;
    return host.toString();
}

} // namespace halvorane
