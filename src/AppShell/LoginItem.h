#pragma once
// Open at login: brings the main application's login item to the state the user asked for and
// shows a notice when it is not in that state afterwards.

#include "Platform/LoginItems.h"

#include <QString>

namespace halvorane {

class LoginItem {
public:
    // The status as the log names it: "notRegistered", "enabled", "requiresApproval",
    // "notFound", or "unknown(" + the raw value + ")".
    static QString statusName(LoginItemStatus status);
    // Uses the given service (the main application's by default).
    static void setEnabled(bool enabled, LoginItems &service = LoginItems::mainApp());
};

// Opens a pane of the Privacy & Security settings by its anchor, lowering the floating windows
// first, and logs whether the desktop opened it.
void openPrivacySettings(const QString &anchor);

} // namespace halvorane
