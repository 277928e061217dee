#pragma once
// Hands addresses and files to the desktop: opens a URL with the handler the user's desktop has
// for its scheme, and shows a file in the desktop's file manager. Tests install a recording
// workspace in place of the desktop's.

#include <QUrl>

namespace halvorane {

class Workspace {
public:
    virtual ~Workspace() = default;
    // True when the desktop took the address; false when no handler exists for its scheme or the
    // handler could not be started.
    virtual bool openURL(const QUrl &url) = 0;
    // Opens a window of the file manager with the file selected, also when the file does not
    // exist; returns at once and reports nothing.
    virtual void activateFileViewer(const QString &filePath) = 0;

    static Workspace &shared();
    static void setShared(Workspace *workspace);
};

// The desktop's handlers as GIO knows them (the same mimeapps.list that xdg-open reads); the
// launch itself goes through Qt's desktop services.
class DesktopWorkspace : public Workspace {
public:
    bool openURL(const QUrl &url) override;
    // The file manager's "ShowItems" call (org.freedesktop.FileManager1) on the session bus; when
    // no file manager answers it, the file's folder is opened instead.
    void activateFileViewer(const QString &filePath) override;
    static bool hasHandler(const QUrl &url);
};

} // namespace halvorane
