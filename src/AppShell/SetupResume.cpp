/*
 * Keeps one flag in the user defaults. Taking it reads the value before writing false, so a mark
 * is reported once.
 */
#include "AppShell/SetupResume.h"

#include "Platform/UserDefaults.h"

namespace halvorane {

void SetupResume::setAwaitsVolumeKeyPermission(bool awaits) {
    m_defaults.setBoolean(QLatin1String(awaitsVolumeKeyPermissionKey), awaits);
}

bool SetupResume::takeAwaitsVolumeKeyPermission() {
    const bool awaits = m_defaults.boolean(QLatin1String(awaitsVolumeKeyPermissionKey)).value_or(false);
    setAwaitsVolumeKeyPermission(false);
    return awaits;
}

} // namespace halvorane
