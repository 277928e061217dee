/*
 * Reads the info dictionary anew on each call; a missing key takes the same fallback as a value of
 * another type, while an empty string is returned as it is.
 */
#include "TVKit/ClientAppName.h"

#include "Platform/Bundle.h"

namespace halvorane {

QString clientAppName(const Bundle &bundle) {
    const QJsonValue name = bundle.infoDictionary().value(QStringLiteral("CFBundleName"));
    return name.isString() ? name.toString() : QStringLiteral("Halvorane");
}

QString clientAppName() { return clientAppName(Bundle::main()); }

} // namespace halvorane
