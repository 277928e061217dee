/*
 * Writes and reads the one optional entry that this service keeps in a TV record, through the
 * function pair exported as `androidTVRecordData`.
 */
#include "TVKit/AndroidTV/AndroidTVRecord.h"

#include "TVKit/TVIdentity.h"

namespace halvorane {

namespace {

const QString remoteKey = QStringLiteral("androidRemote");

void writeRemote(const TVIdentity &identity, QJsonObject &object) {
    // Without a fingerprint the key is left out altogether, not written as null.
    if (identity.androidRemote)
        object.insert(remoteKey, *identity.androidRemote);
}

void readRemote(TVRecordReader &reader, TVIdentity &identity) {
    identity.androidRemote = reader.optionalString(remoteKey);
}

} // namespace

const TVRecordData androidTVRecordData{writeRemote, readRemote};

} // namespace halvorane
