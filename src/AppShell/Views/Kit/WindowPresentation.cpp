/*
 * Centres and raises windows and moves them between stacking levels. lowerFloatingWindows
 * remembers each window it lowers in a shared list, and restoreFloatingWindows empties that list
 * and raises the windows that still exist. Windows that were not floating at the time of lowering
 * are left out of both steps.
 */
#include "AppShell/Views/Kit/WindowPresentation.h"

#include <QApplication>
#include <QScreen>

#include <utility>

namespace halvorane {

namespace {

// Qt has a single stay-on-top flag, so this property is what tells the status bar level from the
// floating one.
constexpr const char *levelProperty = "tvWindowLevel";

QList<QPointer<QWidget>> &lowered() {
    static QList<QPointer<QWidget>> windows;
    return windows;
}

} // namespace

void centreWindow(QWidget *window) {
    QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    window->ensurePolished();
    // A window that was never given a size takes its hinted size now, as centring needs the size
    // it will be shown at.
    if (!window->testAttribute(Qt::WA_Resized))
        window->adjustSize();
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

WindowLevel windowLevel(const QWidget *window) {
    if (!window->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
        return WindowLevel::normal;
    return window->property(levelProperty).toInt() == int(WindowLevel::statusBar) ? WindowLevel::statusBar
                                                                                  : WindowLevel::floating;
}

void setWindowLevel(QWidget *window, WindowLevel level) {
    if (windowLevel(window) == level)
        return;
    // Changing a window's flags hides it, so a visible one is shown again at once.
    const bool wasVisible = window->isVisible();
    window->setProperty(levelProperty, int(level));
    window->setWindowFlag(Qt::WindowStaysOnTopHint, level != WindowLevel::normal);
    if (wasVisible)
        window->show();
}

void presentWindow(QWidget *window) {
    // A window already on screen stays where the user put it.
    if (!window->isVisible())
        centreWindow(window);
    setWindowLevel(window, WindowLevel::floating);
    window->show();
    window->raise();
    window->activateWindow();
}

void lowerFloatingWindows() {
    for (QWidget *window : QApplication::topLevelWidgets()) {
        // Windows lowered earlier are now at the normal level, so a second call in a row adds
        // nothing to the list.
        if (window->isWindow() && windowLevel(window) == WindowLevel::floating) {
            setWindowLevel(window, WindowLevel::normal);
            lowered().append(window);
        }
    }
}

void restoreFloatingWindows() {
    // The list is emptied before any window is raised, so a second call does nothing. Windows
    // destroyed meanwhile have become null pointers and are skipped.
    const QList<QPointer<QWidget>> windows = std::exchange(lowered(), {});
    for (const QPointer<QWidget> &window : windows)
        if (window)
            setWindowLevel(window, WindowLevel::floating);
}

QList<QPointer<QWidget>> loweredWindows() { return lowered(); }

} // namespace halvorane
