#pragma once
// The chosen-TV record's JSON form, shared by the record and the families whose fields it carries:
// one reader with the record's rules for every value, and a family's own fields written and read
// with it.

#include "TVKit/TVDriverKind.h"

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <optional>

namespace halvorane {

class TVIdentity;

// Reads one JSON object; the first value of a wrong type marks the whole record as failed.
class TVRecordReader {
public:
    explicit TVRecordReader(const QJsonObject &object) : m_object(object) {}

    bool failed() const { return m_failed; }

    QString string(const QString &key);
    int integer(const QString &key);
    // Absent or null reads as none.
    std::optional<QString> optionalString(const QString &key);
    std::optional<QMap<QString, QString>> optionalStringMap(const QString &key);
    // Absent or null reads as `upnp`.
    TVDriverKind driver();

private:
    const QJsonObject &m_object;
    bool m_failed = false;
};

// A family's own fields of the record: written when present, read (none when absent) whatever the
// record's driver.
struct TVRecordData {
    void (*write)(const TVIdentity &identity, QJsonObject &object);
    void (*read)(TVRecordReader &reader, TVIdentity &identity);
};

} // namespace halvorane
