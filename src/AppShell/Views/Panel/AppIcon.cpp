/*
 * Looks for the icon file on disk first, because a QIcon given a missing path is not null.
 */
#include "AppShell/Views/Panel/AppIcon.h"

#include <QDir>
#include <QFileInfo>

namespace halvorane {

QIcon appIcon(const QString &bundleFolder) {
    const QString path = QDir(bundleFolder).filePath(QLatin1String(appIconFileName));
    return QFileInfo::exists(path) ? QIcon(path) : QIcon();
}

} // namespace halvorane
