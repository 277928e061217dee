/*
 * Shows a notice in its own window and lowers the floating windows before another program opens.
 */
#include "AppShell/Views/WindowNotices.h"

#include "AppShell/Views/NoticeWindow.h"
#include "AppShell/Views/WindowPresentation.h"

namespace halvorane {

void WindowNotices::showNotice(const QString &title, const QString &message) {
    NoticeWindow::showNotice(title, message);
}

void WindowNotices::willOpenAnotherProgram() { lowerFloatingWindows(); }

} // namespace halvorane
