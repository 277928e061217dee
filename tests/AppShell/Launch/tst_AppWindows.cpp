// The windows the launch hands the tray item: opened from the panel's rows, each is a real window
// shown with its title, and none is reported as missing.

#include "AppShell/Launch/AppWindows.h"
#include "AppShell/Views/StatusItemController.h"
#include "support/FakeServices.h"
#include "support/LogCapture.h"

#include <QApplication>
#include <QtTest>

using namespace halvorane;
using namespace halvorane::test;

namespace {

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
    void theLaunchsWindowsOpenFromThePanel() {
        LogCapture log;
        FakeServices services;
        StatusItemController item(*services, appWindows(), QIcon());
        item.openSettings();
        item.openAbout();
        item.openDebugWindow();
        QVERIFY(item.settingsWindow() && item.aboutWindow() && item.debugWindow());
        QCOMPARE(shownTitles(), (QStringList{"About Halvorane", "Halvorane Debug", "Halvorane Settings"}));
        QCOMPARE(log.messages("ui").filter("not available yet"), QStringList{});
        // Help reads the document from the application's resources: only its factory is here.
        QVERIFY(appWindows().help);
    }
};

QTEST_MAIN(TestAppWindows)
#include "tst_AppWindows.moc"
