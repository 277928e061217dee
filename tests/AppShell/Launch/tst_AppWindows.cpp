// The windows the tray item opens in the program itself: each one reaches the user from the tray
// item, made, shown and let go as the tray item says.

#include "AppShell/Launch/AppWindows.h"
#include "AppShell/Views/Panel/StatusItemController.h"
#include "AppShell/Views/Setup/SetupWindowController.h"
#include "support/FakeServices.h"
#include "support/LogCapture.h"

#include <QApplication>
#include <QPixmap>
#include <QtTest>

using namespace halvorane;
using namespace halvorane::test;
using Step = SetupView::Step;

namespace {
QIcon icon() {
    QPixmap pixmap(22, 22);
    pixmap.fill(Qt::black);
    return QIcon(pixmap);
}

QStringList shownTitles() {
    QStringList titles;
    for (const QWidget *window : QApplication::topLevelWidgets())
        if (window->isVisible() && !window->windowTitle().isEmpty())
            titles << window->windowTitle();
    titles.sort();
    return titles;
}
} // namespace

class TestAppWindows : public QObject {
    Q_OBJECT

private slots:
    void theTrayItemOpensTheSetUpWindowAtItsStepAndLetsItGoWhenItCloses() {
        LogCapture log;
        FakeServices services;
        StatusItemController item(*services, appWindows(), icon());
        item.showSetup(Step::volumeKeys);
        auto *setup = dynamic_cast<SetupWindowController *>(item.setupWindow());
        QVERIFY(setup);
        QVERIFY(QTest::qWaitForWindowExposed(setup->window()));
        QCOMPARE(setup->window()->windowTitle(), QString("Set Up Halvorane"));
        QCOMPARE(setup->view()->step(), Step::volumeKeys);

        // Opened again while open: the same window, at the step it is on.
        item.showSetup(Step::chooseTV);
        QCOMPARE(item.setupWindow(), setup);
        QCOMPARE(setup->view()->step(), Step::volumeKeys);

        setup->close();
        QTRY_COMPARE(item.setupWindow(), nullptr);
        item.showSetup(Step::chooseTV);
        setup = dynamic_cast<SetupWindowController *>(item.setupWindow());
        QVERIFY(setup);
        QCOMPARE(setup->view()->step(), Step::chooseTV);
        QVERIFY(QTest::qWaitForWindowExposed(setup->window()));

        const QStringList ui = log.messages("ui");
        QCOMPARE(ui.count("Setup window opened"), 2);
        QCOMPARE(ui.count("Setup window closed"), 1);
        QVERIFY(ui.filter("Window not available yet").isEmpty());
    }

    // Settings, About and Debug open from the panel's rows as real windows, none reported missing.
    void theSettingsAboutAndDebugWindowsOpenFromThePanel() {
        LogCapture log;
        FakeServices services;
        StatusItemController item(*services, appWindows(), icon());
        item.openSettings();
        item.openAbout();
        item.openDebugWindow();
        QVERIFY(item.settingsWindow() && item.aboutWindow() && item.debugWindow());
        QCOMPARE(shownTitles(), (QStringList{"About Halvorane", "Halvorane Debug", "Halvorane Settings"}));
        QVERIFY(log.messages("ui").filter("not available yet").isEmpty());
        // Help reads the document from the application's resources: only its factory is here.
        QVERIFY(appWindows().help);
    }
};

QTEST_MAIN(TestAppWindows)
#include "tst_AppWindows.moc"
