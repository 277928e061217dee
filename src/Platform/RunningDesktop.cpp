/*
 * Matches the entries of a desktop list against a small table, ignoring case.
 */
#include "Platform/RunningDesktop.h"

#include <QStringList>

namespace halvorane {

Desktop RunningDesktop::named(const QString &xdgCurrentDesktop) {
    static const std::pair<const char *, Desktop> names[] = {
        {"GNOME", Desktop::gnome},       {"X-Cinnamon", Desktop::cinnamon},
        {"Cinnamon", Desktop::cinnamon}, {"MATE", Desktop::mate},
        {"KDE", Desktop::kde},           {"XFCE", Desktop::xfce},
    };
    // The entries are the outer loop, so the order of the list decides and not that of the table:
    // "KDE:GNOME" gives kde.
    for (const QString &entry : xdgCurrentDesktop.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        for (const auto &[name, desktop] : names)
            if (entry.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                return desktop;
    return Desktop::other;
}

Desktop RunningDesktop::current() { return named(qEnvironmentVariable("XDG_CURRENT_DESKTOP")); }

} // namespace halvorane
