/*
 * Reads JSON with Qt's parser and turns every parse error, empty input included, into one error
 * kind, dropping the parser's position and reason.
 */
#include "Platform/JSONError.h"

namespace halvorane {

QString errorMessage(JSONError) {
    return QStringLiteral("The data couldn't be read because it isn't in the correct format.");
}

const char *errorDomain(JSONError) { return "JSONError"; }

QJsonDocument parseJSON(const QByteArray &bytes) {
    QJsonParseError error{};
    QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        raise(JSONError::notJSON);
    return document;
}

} // namespace halvorane
