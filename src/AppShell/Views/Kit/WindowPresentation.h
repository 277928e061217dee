#pragma once
// How the program's windows come forward: at the floating level (above other programs' windows),
// lowered to the normal level before the user is sent to another program, raised again when the
// program becomes active.

#include <QList>
#include <QPointer>
#include <QWidget>

namespace halvorane {

// The window levels the program uses. Floating and status-bar windows both stay on top; only
// floating ones are lowered before another program opens.
enum class WindowLevel { normal = 0, floating = 3, statusBar = 25 };

WindowLevel windowLevel(const QWidget *window);
// Changes the level; a visible window stays visible where it was.
void setWindowLevel(QWidget *window, WindowLevel level);

// Centres the window on its screen (its own size first when nothing sized it yet).
void centreWindow(QWidget *window);
// Centres a hidden window on its screen (a visible one stays where it is), puts it at the
// floating level, shows it, brings it to the front and activates it.
void presentWindow(QWidget *window);
// Every floating top-level window of the program goes to the normal level and joins the list of
// lowered windows (earlier entries stay).
void lowerFloatingWindows();
// The lowered windows go back to the floating level; the list is emptied.
void restoreFloatingWindows();
// The windows lowered and not yet restored (closed windows stay until the next restore).
QList<QPointer<QWidget>> loweredWindows();

} // namespace halvorane
