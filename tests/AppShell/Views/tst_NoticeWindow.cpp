/*
 * Shows notices, plain windows and content windows, then checks which are visible, at what level,
 * in what colours and with which log lines. A notice is shown by a static call and reached through
 * NoticeWindow::current(), so one that a test leaves open is still there when the next test
 * starts. The list of lowered windows is shared in the same way, and a restore must follow each
 * lowering to empty it. The log is not cleared between tests, so the checks on it look at its last
 * entries only.
 */
#include "AppShell/Views/Kit/TVButtonStyle.h"
#include "AppShell/Views/Kit/TVContentWindow.h"
#include "AppShell/Views/Kit/TVLabel.h"
#include "AppShell/Views/Kit/WindowPresentation.h"
#include "AppShell/Views/Notices/NoticeWindow.h"
#include "support/Artefacts.h"
#include "support/LogCapture.h"

#include <QLabel>
#include <QScreen>
#include <QtTest>

using namespace halvorane;
using namespace halvorane::test;

class TestNoticeWindow : public QObject {
    Q_OBJECT
    LogCapture m_log;

private slots:

    void twoFailuresLeaveOneNoticeShowingTheSecond() {
        NoticeWindow::showNotice("The TV wasn't changed", "First");
        // The second notice may delete this dialog. A QPointer then turns null, where a plain
        // pointer would be left dangling.
        QPointer<QDialog> first = NoticeWindow::current()->window();
        QVERIFY(first->isVisible());
        NoticeWindow::showNotice("The TV didn't get the key", "Second");
        QDialog *second = NoticeWindow::current()->window();
        QVERIFY(second != first);
        // Either outcome will do, deleted or merely hidden, as long as the first notice is off the
        // screen.
        QVERIFY(!first || !first->isVisible());
        QVERIFY(second->isVisible());
        QCOMPARE(NoticeWindow::current()->view()->title(), QString("The TV didn't get the key"));
        QCOMPARE(NoticeWindow::current()->view()->message(), QString("Second"));
        QCOMPARE(windowLevel(second), WindowLevel::floating);
        const QStringList ui = m_log.messages("ui");
        // Earlier messages may come before these, so only the last two are compared, in the order
        // the notices were shown.
        QCOMPARE(ui.mid(ui.size() - 2),
                 (QStringList{"Notice: The TV wasn't changed", "Notice: The TV didn't get the key"}));
    }

    void aNoticeCloses_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("OK") << "ok";
        QTest::newRow("Return") << "return";
        QTest::newRow("Esc") << "escape";
    }
    void aNoticeCloses() {
        QFETCH(QString, how);
        NoticeWindow::showNotice("A keyboard shortcut couldn't be set up", "Message");
        QDialog *window = NoticeWindow::current()->window();
        QVERIFY(window->isVisible());
        // OK is clicked on the button itself, while the two keys go to the dialog, which has to
        // handle them without the test focusing a button.
        if (how == "ok")
            NoticeWindow::current()->view()->okButton()->click();
        else
            QTest::keyClick(window, how == "return" ? Qt::Key_Return : Qt::Key_Escape);
        QVERIFY(!window->isVisible());
    }

    void aNoticesActionRunsAndClosesIt() {
        int runs = 0;
        NoticeWindow::showNotice("A new version is available", "Message",
                                 NoticeAction{"View Release", [&runs] { ++runs; }});
        QDialog *window = NoticeWindow::current()->window();
        TVButton *action = NoticeWindow::current()->view()->actionButton();
        QVERIFY(action);
        QCOMPARE(action->text(), QString("View Release"));
        QVERIFY(TVButtonStyle::effective(NoticeWindow::current()->view()->okButton()).isPrimary); // Return means OK
        action->click();
        // The action runs exactly once, and the same click also closes the notice.
        QCOMPARE(runs, 1);
        QVERIFY(!window->isVisible());
        NoticeWindow::showNotice("The TV wasn't changed", "Message");
        // A notice shown without an action has no action button, so nothing of the previous
        // notice's action is carried over.
        QVERIFY(!NoticeWindow::current()->view()->actionButton());
    }

    // The window's background, title and message follow the appearance as every window's do.
    void aNoticeIsDrawnInThePalette_data() {
        QTest::addColumn<QString>("appearance");
        QTest::newRow("light") << "light";
        QTest::newRow("dark") << "dark";
    }
    void aNoticeIsDrawnInThePalette() {
        QFETCH(QString, appearance);
        NoticeWindow::showNotice("Open at login wasn't changed",
                                 "Check that the folder ~/.config/autostart can be written to, then try again.",
                                 NoticeAction{"View Release", [] {}});
        QDialog *window = NoticeWindow::current()->window();
        // The grab below is compared with this appearance's colours, so it relies on the window
        // still being in that appearance once the picture is saved.
        QVERIFY(saveInAppearance(window, "notice", appearance));
        const std::optional<Appearance> shown = TVPalette::bestMatch(appearance);
        const QImage image = window->grab().toImage();
        // The two samples lie just inside opposite corners, clear of the text and the outermost
        // pixels. In an image of 400 by 200 they would be (2, 2) and (397, 197).
        QCOMPARE(image.pixelColor(2, 2).rgb(), TVPalette::background().resolve(shown).rgb());
        QCOMPARE(image.pixelColor(image.width() - 3, image.height() - 3).rgb(),
                 TVPalette::background().resolve(shown).rgb());
        // The label's own colour is resolved instead of sampled, because smoothed text has few
        // pixels of the pure colour.
        for (auto *label : window->findChildren<TVLabel *>())
            QCOMPARE(label->textColor().resolve(label), TVPalette::text().resolve(shown));
        // Setting an invalid QVariant removes a dynamic property, so the window no longer carries
        // an appearance of its own.
        window->setProperty(TVPalette::appearanceProperty, QVariant());
    }

    void presentingCentresOnlyAHiddenWindow() {
        QWidget window;
        window.resize(200, 100);
        presentWindow(&window);
        QVERIFY(window.isVisible());
        const QPoint centre = window.screen()->availableGeometry().center();
        QTRY_VERIFY(qAbs(window.frameGeometry().center().x() - centre.x()) <= 1);
        window.move(10, 20);
        // A move on an X server may take effect later, so the test waits for it before presenting
        // the window again.
        QTRY_COMPARE(window.pos(), QPoint(10, 20));
        presentWindow(&window);
        // The window was already visible, so presenting it again must leave it where the user put
        // it.
        QCOMPARE(window.pos(), QPoint(10, 20));
        QCOMPARE(windowLevel(&window), WindowLevel::floating);
    }

    void loweredWindowsAreRaisedOnceWhenActiveAgain() {
        QWidget floating;
        presentWindow(&floating);
        // This window is never shown. It stands for a level that lowering must leave alone.
        QWidget statusLevel;
        setWindowLevel(&statusLevel, WindowLevel::statusBar);
        QWidget normal;
        normal.show();
        lowerFloatingWindows();
        QCOMPARE(windowLevel(&floating), WindowLevel::normal);
        QVERIFY(floating.isVisible());
        QCOMPARE(windowLevel(&statusLevel), WindowLevel::statusBar);
        QVERIFY(loweredWindows().contains(&floating));
        // A window that was normal beforehand is not in the list, so the restore can't raise it to
        // floating by mistake.
        QVERIFY(!loweredWindows().contains(&normal));
        restoreFloatingWindows();
        QCOMPARE(windowLevel(&floating), WindowLevel::floating);
        QCOMPARE(windowLevel(&normal), WindowLevel::normal);
        // The restore empties the list, so a second one would find no window to raise.
        QVERIFY(loweredWindows().isEmpty());
    }

    void aContentWindowLogsItsOpeningAndRunsItsCloseAction() {
        int closes = 0;
        auto *content = new QLabel("About");
        // The window takes its size from the content, so the fixed size here is also the one
        // expected of the window.
        content->setFixedSize(300, 180);
        TVContentWindow window("About Halvorane", content, [&] { ++closes; });
        window.show();
        QVERIFY(window.window()->isVisible());
        QCOMPARE(window.window()->size(), QSize(300, 180));
        QCOMPARE(m_log.messages("ui").last(), QString("Window opened: About Halvorane"));
        content->setFixedSize(320, 200); // the window follows its content
        QTRY_COMPARE(window.window()->size(), QSize(320, 200));
        window.window()->close();
        // Closing the dialog itself runs the close action, and runs it once.
        QCOMPARE(closes, 1);
    }
};

QTEST_MAIN(TestNoticeWindow)
#include "tst_NoticeWindow.moc"
