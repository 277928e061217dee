#pragma once
// The application name the drivers announce to a TV.

#include <QString>

namespace halvorane {

class Bundle;

// The bundle's "CFBundleName" when it is present and a string, else "Halvorane".
QString clientAppName(const Bundle &bundle);
// The same for the main bundle.
QString clientAppName();

} // namespace halvorane
