/*
 * Asks for Qt's platform name only when a QGuiApplication exists; a console program answers false.
 */
#include "Platform/DisplayServer.h"

#include <QGuiApplication>

namespace halvorane {

bool DisplayServer::isWayland() {
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) &&
           QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

} // namespace halvorane
