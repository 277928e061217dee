#pragma once
// The user's folders as the program names them: the "Library" folder is the XDG state folder.

#include <QString>
#include <optional>

namespace halvorane::UserFolders {

// $XDG_STATE_HOME when set and absolute, else "~/.local/state"; absent without a home folder.
std::optional<QString> libraryFolder();

} // namespace halvorane::UserFolders
