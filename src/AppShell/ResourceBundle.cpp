/*
 * Finds the resource folder by trying each existing candidate in order; the first that contains a
 * directory of the right name wins, and a plain file of that name doesn't count.
 */
#include "AppShell/ResourceBundle.h"

#include "Platform/Bundle.h"

#include <QDir>
#include <QFileInfo>
#include <QtGlobal>

namespace halvorane {

QStringList ResourceBundle::candidates(const Bundle &mainBundle) {
    QStringList folders;
    for (const QString &folder : {mainBundle.resourcesPath(), mainBundle.resourcesPath(), mainBundle.bundlePath()})
        if (QFileInfo(folder).isDir())
            folders.append(folder);
    return folders;
}

std::optional<QString> ResourceBundle::find(const QStringList &candidates) {
    for (const QString &folder : candidates) {
        const QString path = QDir(folder).filePath(QLatin1String(directoryName));
        if (QFileInfo(path).isDir())
            return path;
    }
    return std::nullopt;
}

const QString &resourceBundle() {
    // The static runs the search on the first call only; later calls return the same string.
    // qFatal ends the program, so the dereference below is reached only with a path.
    static const QString path = [] {
        const auto found = ResourceBundle::find(ResourceBundle::candidates(Bundle::main()));
        if (!found)
            qFatal("unable to find bundle named HalvoraneKit_AppShell");
        return *found;
    }();
    return path;
}

} // namespace halvorane
