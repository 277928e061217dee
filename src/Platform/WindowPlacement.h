#pragma once
// Where the program's own small windows go (the drop-down panel, the volume indicator, remote
// mode's panel) on desktops that do not honour a window's own position. On X11 a window is put
// where it is moved, and nothing more is needed. A Wayland client cannot place its windows, so the
// desktop is asked by its own means: on KDE the plasma-shell surface's position, on sway its IPC
// (the window floating, sticky and without a border, moved there); elsewhere (GNOME) the desktop
// puts them where it puts any window. Main thread.

#include <QObject>
#include <QPoint>

class QWindow;

namespace halvorane {

class WindowPlacement : public QObject {
    Q_OBJECT
public:
    // What the window is: one that floats above the others and takes the keyboard (the panels), or
    // one that shows above them and never takes it (the volume indicator).
    enum class Role { panel, indicator };
    // How the desktop places the program's windows.
    enum class Means { movesWindow, desktopIsAsked, desktopChooses };

    ~WindowPlacement() override = default;

    virtual Means means() const = 0;
    // Asks the desktop to put the window's top-left corner (global coordinates) at a point, at once
    // when the window is shown, else as soon as it is. The caller moves the widget there as well.
    virtual void place(QWindow *window, QPoint topLeft, Role role) = 0;

    // The placement of this session's desktop, chosen once.
    static WindowPlacement &system();

signals:
    // The desktop refused or did not answer a request, with its error.
    void failed(const QString &error);
};

} // namespace halvorane
