/*
 * Logs display changes and passes removals on to one hook. registerCallback() connects
 * displayReconfigured() before it starts the notices, so none is missed in between; a second call
 * would connect it again and log each signal twice. The hook is not called directly but posted to
 * the application's event loop.
 */
#include "DisplayCEC/DisplayEvents.h"

#include "DisplayCEC/DisplayLog.h"

#include <QCoreApplication>
#include <QStringList>

namespace halvorane::DisplayEvents {

int registerCallback(Displays &displays) {
    QObject::connect(&displays, &Displays::reconfigured, &displays,
                     [](quint32 display, quint32 flags) { displayReconfigured(display, flags); });
    return displays.watchReconfiguration();
}

void displayReconfigured(quint32 display, quint32 flags, void *) {
    displayLog().info(QStringLiteral("Display reconfiguration: id=%1 flags=%2").arg(display).arg(flagNames(flags)));
    if (!(flags & DisplayChange::remove))
        return;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [] {
            // Read when the task runs, so a hook set after the removal was reported still counts.
            // An unset std::function would throw if called.
            if (const auto &hook = onDisplayRemoved())
                hook();
        },
        Qt::QueuedConnection);
}

QString flagNames(quint32 flags) {
    static const std::pair<quint32, const char *> names[] = {
        {DisplayChange::begin, "begin"},
        {DisplayChange::moved, "moved"},
        {DisplayChange::setMain, "setMain"},
        {DisplayChange::setMode, "setMode"},
        {DisplayChange::add, "add"},
        {DisplayChange::remove, "remove"},
        {DisplayChange::enabled, "enabled"},
        {DisplayChange::disabled, "disabled"},
        {DisplayChange::mirror, "mirror"},
        {DisplayChange::unMirror, "unmirror"},
        {DisplayChange::desktopShapeChanged, "shape"},
    };
    QStringList taken;
    for (const auto &[bits, name] : names)
        if ((flags & bits) == bits)
            taken.append(QLatin1String(name));
    // Bits without a name are left out, so a value made up only of them also gives "none".
    return taken.isEmpty() ? QStringLiteral("none") : taken.join(QLatin1Char(','));
}

std::function<void()> &onDisplayRemoved() {
    static std::function<void()> hook;
    return hook;
}

} // namespace halvorane::DisplayEvents
