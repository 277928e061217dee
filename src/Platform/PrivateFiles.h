#pragma once
// Files and folders only this user may read: the settings and the log name the TVs, their
// addresses and every key press. What is made is made so; what exists and belongs to this user
// loses its group and other permissions; what belongs to another user is left as it is.

#include <QString>

namespace halvorane::PrivateFiles {

// The folder (mode 0700) and any missing folder above it (0700 too); answers whether it exists.
bool makeFolder(const QString &path);
// The file, made empty (mode 0600) when missing, else tightened; answers whether it exists.
bool makeFile(const QString &path);
// An existing file or folder of this user, or an open descriptor of one, without group and other permissions.
void tighten(const QString &path);
void tighten(int descriptor);

} // namespace halvorane::PrivateFiles
