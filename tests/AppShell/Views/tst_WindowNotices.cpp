/*
 * Checks what happens on screen and in the log when the app tells the user something or sends them
 * to the system settings. A notice has to leave a log line and open a visible window; opening a
 * privacy pane has to lower the floating windows, and restoring has to raise them again.
 */
#include "AppShell/LoginItem.h"
#include "AppShell/Views/Kit/WindowPresentation.h"
#include "AppShell/Views/Notices/NoticeWindow.h"
#include "AppShell/Views/Notices/WindowNotices.h"
#include "Platform/Workspace.h"
#include "support/LogCapture.h"
#include "support/RecordingWorkspace.h"

#include <QtTest>

using namespace halvorane;
using namespace halvorane::test;

class TestWindowNotices : public QObject {
    Q_OBJECT
    std::unique_ptr<LogCapture> m_log;
    WindowNotices m_notices;

private slots:
    void init() { m_log = std::make_unique<LogCapture>(); }
    void cleanup() {
        m_log.reset();
        // The settings test shares a workspace that lives on its own stack, so the pointer is
        // dropped before another test could use it.
        Workspace::setShared(nullptr);
    }

    void aNoticeOpensTheNoticeWindow() {
        // Kept to show that the notice opened a window of its own; the pointer may be null here.
        const NoticeWindow *before = NoticeWindow::current();
        m_notices.showNotice("Open at login wasn't changed",
                             "Check that the folder ~/.config/autostart can be written to, then try again.");
        QCOMPARE(m_log->messages("ui"), QStringList{"Notice: Open at login wasn't changed"});
        QVERIFY(NoticeWindow::current() != before);
        QVERIFY(NoticeWindow::current()->window()->isVisible());
        QCOMPARE(NoticeWindow::current()->view()->message(),
                 QString("Check that the folder ~/.config/autostart can be written to, then try again."));
    }

    void settingsPaneLowersTheFloatingWindowsUntilActive() {
        RecordingWorkspace workspace;
        Workspace::setShared(&workspace);
        QWidget floating;
        presentWindow(&floating);
        // Shown without presentWindow(), so it has to stay at the normal level when the floating
        // windows are restored.
        QWidget normal;
        normal.show();
        openPrivacySettings("Privacy_Accessibility", m_notices);
        QCOMPARE(workspace.opened(),
                 QList<QUrl>{QUrl("x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility")});
        QCOMPARE(m_log->messages("keys"), QStringList{"Open settings Privacy_Accessibility: true"});
        QCOMPARE(windowLevel(&floating), WindowLevel::normal);
        QVERIFY(floating.isVisible());
        restoreFloatingWindows();
        QCOMPARE(windowLevel(&floating), WindowLevel::floating);
        QCOMPARE(windowLevel(&normal), WindowLevel::normal);
    }
};

QTEST_MAIN(TestWindowNotices)
#include "tst_WindowNotices.moc"
