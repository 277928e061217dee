/*
 * Passes notices straight on to the static functions of NoticeWindow, putting a button's title and
 * callback into one NoticeAction, and offers a single shared instance that is built on the first
 * call of shared().
 */
#include "AppShell/Views/Notices/WindowNotices.h"

#include "AppShell/Views/Kit/WindowPresentation.h"
#include "AppShell/Views/Notices/NoticeWindow.h"

namespace halvorane {

void WindowNotices::showNotice(const QString &title, const QString &message) {
    NoticeWindow::showNotice(title, message);
}

void WindowNotices::showNotice(const QString &title, const QString &message, const QString &actionTitle,
                               std::function<void()> action) {
    NoticeWindow::showNotice(title, message, NoticeAction{actionTitle, std::move(action)});
}

void WindowNotices::willOpenAnotherProgram() { lowerFloatingWindows(); }

WindowNotices &WindowNotices::shared() {
    static WindowNotices notices;
    return notices;
}

} // namespace halvorane
