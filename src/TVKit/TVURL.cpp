#include "TVKit/TVURL.h"

#include <QUrl>

namespace halvorane {

std::optional<QString> pathSegment(const QString &text) {
    if (text.isEmpty() || text == u"." || text == u"..")
        return std::nullopt;
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

} // namespace halvorane
