#pragma once
// The program's own icon: "AppIcon.svg" of the resource bundle, the icon of its windows and the
// one the About window shows.

#include <QIcon>

namespace halvorane {

inline constexpr const char *appIconFileName = "AppIcon.svg";

// The icon in the resource bundle's folder; an empty icon when the file is missing.
QIcon appIcon(const QString &bundleFolder);

} // namespace halvorane
