#pragma once
// The resource bundle "HalvoraneKit_AppShell.bundle" that holds the menu-bar icon and the help
// document, looked up once and kept.

#include <QStringList>
#include <optional>

namespace halvorane {

class Bundle;

namespace ResourceBundle {

inline constexpr const char *directoryName = "HalvoraneKit_AppShell.bundle";

// The folders searched, in order: the main bundle's resources folder, the resources folder of
// the bundle holding the code (on Linux the code is linked into the main executable, so that is
// the same folder) and the main bundle's own folder; folders that do not exist are skipped.
QStringList candidates(const Bundle &mainBundle);
// The first candidate holding the resource bundle, as a path; none when no candidate does.
std::optional<QString> find(const QStringList &candidates);

} // namespace ResourceBundle

// The resource bundle's folder; the program stops with "unable to find bundle named
// HalvoraneKit_AppShell" when it is missing from the application's folder.
const QString &resourceBundle();

} // namespace halvorane
