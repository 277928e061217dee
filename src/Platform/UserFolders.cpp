/*
 * Works out the state folder from environment variables alone; it neither creates the folder nor
 * checks that it exists.
 */
#include "Platform/UserFolders.h"

#include <QDir>

namespace halvorane::UserFolders {

std::optional<QString> libraryFolder() {
    const QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative value counts as unset, and HOME decides.
    if (!state.isEmpty() && QDir::isAbsolutePath(state))
        return QDir::cleanPath(state);
    const QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty() || !QDir::isAbsolutePath(home))
        return std::nullopt;
    return QDir::cleanPath(home + QStringLiteral("/.local/state"));
}

} // namespace halvorane::UserFolders
