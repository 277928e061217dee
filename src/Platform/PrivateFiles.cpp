/*
 * Creates folders and files that only their owner can use, and takes group and other access away
 * from existing ones. Both makers finish by calling `tighten` on what was already there, which
 * changes the mode only of items owned by the current user.
 */
#include "Platform/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace halvorane::PrivateFiles {

namespace {

constexpr QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// Folders that are missing are made 0700; those that exist are not changed.
bool makeMissing(const QString &path) {
    if (QFileInfo(path).isDir())
        return true;
    const QString parent = QFileInfo(path).path();
    // The root is its own parent, which ends the recursion.
    if (parent == path || !makeMissing(parent))
        return false;
    // The second check accepts a folder that something else made in the meantime.
    return QDir().mkdir(path, ownerOnly) || QFileInfo(path).isDir();
}

// Keeps the owner's bits and the special bits: 0755 becomes 0700, and 02775 becomes 02700.
mode_t tightened(const struct stat &status) { return status.st_mode & (S_IRWXU | S_ISUID | S_ISGID | S_ISVTX); }

bool needsTightening(const struct stat &status) {
    return status.st_uid == ::getuid() && (status.st_mode & (S_IRWXG | S_IRWXO)) != 0;
}

} // namespace

bool makeFolder(const QString &path) {
    const QString absolute = QDir::cleanPath(QDir(path).absolutePath());
    if (!makeMissing(absolute))
        return false;
    tighten(absolute);
    return true;
}

bool makeFile(const QString &path) {
    QFile file(path);
    // `NewOnly` fails on an existing file, so its contents are never truncated; such a file is
    // only tightened.
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner))
        return true;
    tighten(path);
    return file.exists();
}

void tighten(const QString &path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat status {};
    if (::stat(name.constData(), &status) == 0 && needsTightening(status))
        ::chmod(name.constData(), tightened(status));
}

void tighten(int descriptor) {
    struct stat status {};
    if (::fstat(descriptor, &status) == 0 && needsTightening(status))
        ::fchmod(descriptor, tightened(status));
}

} // namespace halvorane::PrivateFiles
