#pragma once
// Open at login: brings the main application's login item to the state the user asked for and
// shows a notice when it is not in that state afterwards. Also the way to a settings pane.

#include "Platform/LoginItems.h"

#include <QString>

namespace halvorane {

class Notices;

class LoginItem {
public:
    // The status as the log names it: "notRegistered", "enabled", "requiresApproval",
    // "notFound", or "unknown(" + the raw value + ")".
    static QString statusName(LoginItemStatus status);
    // Uses the given service (the main application's by default); the notice goes to `notices`.
    static void setEnabled(bool enabled, Notices &notices, LoginItems &service = LoginItems::mainApp());
};

// Opens a pane of the Privacy & Security settings by its anchor, telling the windows first that
// another program comes forward, and logs whether the desktop opened it.
void openPrivacySettings(const QString &anchor, Notices &notices);

} // namespace halvorane
