#pragma once
// Hands addresses, files and text to the desktop: opens a URL with the handler the user's desktop
// has for its scheme, tells whether such a handler exists, shows a file in the desktop's file
// manager, and puts text on the clipboard. Tests install a recording workspace in place of the
// desktop's.

#include <QString>
#include <QUrl>

namespace halvorane {

class Workspace {
public:
    virtual ~Workspace() = default;
    // True when the desktop took the address; false when no handler exists for its scheme or the
    // handler could not be started. The address reaches the handler as one argument, fully
    // percent-encoded, never through a shell.
    virtual bool openURL(const QUrl &url) = 0;
    // Whether the desktop has a program that opens the address (a local file always has one).
    virtual bool hasHandler(const QUrl &url) = 0;
    // Replaces what the clipboard holds with the plain text.
    virtual void copyText(const QString &text) = 0;
    // Opens a window of the file manager with the file selected, also when the file does not
    // exist; returns at once and reports nothing.
    virtual void activateFileViewer(const QString &filePath) = 0;

    static Workspace &shared();
    static void setShared(Workspace *workspace);
};

// The desktop's handlers as GIO knows them (the same mimeapps.list that xdg-open reads); the
// launch itself goes through Qt's desktop services, the clipboard is the X11 clipboard.
class DesktopWorkspace : public Workspace {
public:
    bool openURL(const QUrl &url) override;
    bool hasHandler(const QUrl &url) override;
    void copyText(const QString &text) override;
    // The file manager's "ShowItems" call (org.freedesktop.FileManager1) on the session bus; when
    // no file manager answers it, the file's folder is opened instead.
    void activateFileViewer(const QString &filePath) override;
};

} // namespace halvorane
