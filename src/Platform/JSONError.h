#pragma once
// The JSON reader's failure: bytes that are not JSON at all, with the reader's fixed text.

#include "Platform/Error.h"

#include <QByteArray>
#include <QJsonDocument>

namespace halvorane {

enum class JSONError { notJSON };

QString errorMessage(JSONError kind);
const char *errorDomain(JSONError kind);

// The document the bytes hold; throws `TypedError<JSONError>` when they are not JSON.
QJsonDocument parseJSON(const QByteArray &bytes);

} // namespace halvorane
