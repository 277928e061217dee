#pragma once
// Hands addresses to the desktop: opens a URL with the handler the user's desktop has for its
// scheme. Tests install a recording workspace in place of the desktop's.

#include <QUrl>

namespace halvorane {

class Workspace {
public:
    virtual ~Workspace() = default;
    // True when the desktop took the address; false when no handler exists for its scheme or the
    // handler could not be started.
    virtual bool openURL(const QUrl &url) = 0;

    static Workspace &shared();
    static void setShared(Workspace *workspace);
};

// The desktop's handlers as GIO knows them (the same mimeapps.list that xdg-open reads); the
// launch itself goes through Qt's desktop services.
class DesktopWorkspace : public Workspace {
public:
    bool openURL(const QUrl &url) override;
    static bool hasHandler(const QUrl &url);
};

} // namespace halvorane
