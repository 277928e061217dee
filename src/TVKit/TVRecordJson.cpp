/*
 * Reads typed values from one JSON object and gathers failures in a single flag instead of
 * stopping. After a failure the getters still return a placeholder, so a caller must check
 * failed() before using the results.
 */
#include "TVKit/TVRecordJson.h"

#include <QJsonValue>
#include <cmath>
#include <limits>

namespace halvorane {

QString TVRecordReader::string(const QString &key) {
    const QJsonValue value = m_object.value(key);
    if (!value.isString())
        m_failed = true;
    return value.toString();
}

int TVRecordReader::integer(const QString &key) {
    const QJsonValue value = m_object.value(key);
    const double number = value.toDouble();
    // The range is tested before the cast, because converting a double that does not fit an int is
    // undefined. 8001.0 passes, while 8001.5 and 2147483648 fail.
    if (!value.isDouble() || std::trunc(number) != number || number < std::numeric_limits<int>::min() ||
        number > std::numeric_limits<int>::max()) {
        m_failed = true;
        return 0;
    }
    return static_cast<int>(number);
}

std::optional<QString> TVRecordReader::optionalString(const QString &key) {
    const QJsonValue value = m_object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    // A value that is present but not text goes through the strict reader, which marks the record
    // as failed.
    return string(key);
}

std::optional<QMap<QString, QString>> TVRecordReader::optionalStringMap(const QString &key) {
    const QJsonValue value = m_object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isObject()) {
        m_failed = true;
        return std::nullopt;
    }
    QMap<QString, QString> map;
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString())
            m_failed = true;
        map.insert(it.key(), it.value().toString());
    }
    return map;
}

TVDriverKind TVRecordReader::driver() {
    const auto raw = optionalString(QStringLiteral("driver"));
    if (!raw)
        return TVDriverKind::upnp;
    // A missing driver defaults quietly, but an unknown name fails the record; the upnp returned
    // then is just a placeholder.
    const auto kind = TVDriverKindInfo::fromRawValue(*raw);
    if (!kind)
        m_failed = true;
    return kind.value_or(TVDriverKind::upnp);
}

} // namespace halvorane
