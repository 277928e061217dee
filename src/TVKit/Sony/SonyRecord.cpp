/*
 * Writes the TV's remote-key list to the saved record and reads it back, under one shared key
 * name.
 */
#include "TVKit/Sony/SonyRecord.h"

#include "TVKit/TVIdentity.h"

namespace halvorane {

namespace {

const QString codesKey = QStringLiteral("sonyCodes");

void writeCodes(const TVIdentity &identity, QJsonObject &object) {
    // No list writes no entry, while an empty list writes an empty object, so the two stay
    // distinct in the record.
    if (!identity.sonyCodes)
        return;
    QJsonObject codes;
    for (auto it = identity.sonyCodes->begin(); it != identity.sonyCodes->end(); ++it)
        codes.insert(it.key(), it.value());
    object.insert(codesKey, codes);
}

void readCodes(TVRecordReader &reader, TVIdentity &identity) {
    identity.sonyCodes = reader.optionalStringMap(codesKey);
}

} // namespace

const TVRecordData sonyRecordData{writeCodes, readCodes};

} // namespace halvorane
