// The About and Debug windows: their texts and sizes, the buttons' hand-offs to the desktop, and
// their screenshots.

#include "AppShell/Views/Kit/TVButtonStyle.h"
#include "AppShell/Views/Kit/WindowPresentation.h"
#include "AppShell/Views/Panel/AppIcon.h"
#include "AppShell/Views/Support/AboutWindow.h"
#include "AppShell/Views/Support/DebugWindow.h"
#include "CoreKit/FileLogSink.h"
#include "support/Artefacts.h"
#include "support/FakeServices.h"
#include "support/LogCapture.h"
#include "support/RecordingWorkspace.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QtTest>

using namespace halvorane;
using namespace halvorane::test;

namespace {

// Every test builds on these values: version "1.0" and build "1" are what the expected "Version
// 1.0 (1)" and "version 1.0 (1), sandboxed: no" are made from, so a change here must be carried
// into those strings.
AppEnvironment environment(Edition edition = Edition::direct, bool sandboxed = false) {
    return AppEnvironment{edition, sandboxed, "Halvorane", "app.halvorane.Halvorane", "1.0", "1", std::nullopt};
}

// The macro is a string literal joined to the path at compile time, so the test reads its icons
// from the source tree, which must still be there when it runs.
const QString shippedFolder = QStringLiteral(HALVORANE_SOURCE_DIR "/src/AppShell/Resources");

// Takes labels at any depth, hidden ones included. Callers compare the whole list, so an added
// label or another order fails them.
QStringList labelTexts(const QWidget *widget) {
    QStringList texts;
    for (const QLabel *label : widget->findChildren<QLabel *>())
        texts << label->text();
    return texts;
}

} // namespace

class TestAboutAndDebug : public QObject {
    Q_OBJECT
    RecordingWorkspace m_workspace;
    // Lives as long as the test object, so a test that reads it looks at the last message rather
    // than at a count.
    LogCapture m_log;

private slots:
    // The shared workspace is a pointer to a member of this object, so it is taken back in
    // cleanupTestCase before the member goes. A failure here makes Qt Test skip all the tests.
    void initTestCase() {
        Workspace::setShared(&m_workspace);
        QApplication::setWindowIcon(appIcon(shippedFolder));
        QVERIFY(!QApplication::windowIcon().isNull());
    }
    void cleanupTestCase() { Workspace::setShared(nullptr); }

    // The width grows by twice the gap: 450 + 2 × 10 = 470, and 450 + 2 × 25 = 500.
    void theAboutWidthFollowsTheGap_data() {
        QTest::addColumn<int>("gap");
        QTest::addColumn<int>("width");
        QTest::newRow("the window's gap") << 10 << 470;
        QTest::newRow("no gap") << 0 << 450;
        QTest::newRow("a wider gap") << 25 << 500;
    }
    void theAboutWidthFollowsTheGap() {
        QFETCH(int, gap);
        QFETCH(int, width);
        QCOMPARE(AboutView::contentWidth(gap), width);
        AboutView view(environment(), gap);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // The view is 44 wider than its content: with a gap of 10, 470 + 44 = 514.
        QCOMPARE(view.width(), width + 44);
        // QRect::right() is the last pixel inside the button, hence the further 1: a button at 0
        // with width 150 ends at 149, and a neighbour at 160 gives 160 - 149 - 1 = 10.
        QCOMPARE(view.privacyPolicyButton()->x() - view.websiteButton()->geometry().right() - 1, gap);
        QCOMPARE(view.websiteButton()->size(), QSize(150, 32));
        QCOMPARE(view.privacyPolicyButton()->size(), QSize(150, 32));
    }

    void aboutShowsTheNameAndVersion() {
        AboutWindowController about(environment(), [] {});
        QCOMPARE(about.window()->windowTitle(), QString("About Halvorane"));
        QCOMPARE(labelTexts(about.window()), (QStringList{"Halvorane", "Version 1.0 (1)"}));
    }

    // Empty build settings make the two buttons do nothing; an address that is one opens.
    void aboutLinksOpenOnlyAddresses() {
        // Assigning in place empties the recording while the pointer given to setShared stays
        // valid.
        m_workspace = RecordingWorkspace();
        AboutView view(environment(), 10);
        view.websiteButton()->click();
        view.privacyPolicyButton()->click();
        openAboutLink("not a web address");
        // Checked once after all three attempts and before the real address, so a recorded URL
        // from any of them fails here.
        QVERIFY(m_workspace.opened().isEmpty());
        openAboutLink("https://example.org/privacy");
        QCOMPARE(m_workspace.opened(), QList<QUrl>{QUrl("https://example.org/privacy")});
    }

    void closingAboutRunsItsAction() {
        int closed = 0;
        AboutWindowController about(environment(), [&closed] { ++closed; });
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(about.window()));
        QCOMPARE(m_log.messages("ui").last(), QString("Window opened: About Halvorane"));
        // close() delivers its event before it returns, so the counter can be read without
        // waiting.
        about.window()->close();
        QCOMPARE(closed, 1);
    }

    void debugStatesTheBuild_data() {
        // The edition travels as an int and is cast back in the test, which spares the enum a
        // metatype of its own.
        QTest::addColumn<int>("edition");
        QTest::addColumn<bool>("sandboxed");
        QTest::addColumn<QString>("line");
        QTest::newRow("direct") << int(Edition::direct) << false << "Direct, version 1.0 (1), sandboxed: no";
        QTest::newRow("store") << int(Edition::appStore) << true << "App Store, version 1.0 (1), sandboxed: yes";
    }
    void debugStatesTheBuild() {
        QFETCH(int, edition);
        QFETCH(bool, sandboxed);
        QFETCH(QString, line);
        QCOMPARE(DebugView::buildLine(environment(Edition(edition), sandboxed)), line);
    }

    void debugShowsTheLogFileAndIsCentredOnlyTheFirstTime() {
        m_workspace = RecordingWorkspace();
        // Declared before the controller, which uses its environment, and so destroyed after it.
        FakeServices fixture;
        DebugWindowController debug(fixture.services->environment);
        QWidget *window = debug.window();
        QCOMPARE(window->windowTitle(), QString("Halvorane Debug"));
        QCOMPARE(window->width(), 460);
        QCOMPARE(windowLevel(window), WindowLevel::floating);
        QVERIFY(!debug.hasBeenShown());
        debug.show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QVERIFY(debug.hasBeenShown());
        const QPoint centre = window->screen()->availableGeometry().center();
        // The window system may place the window after it is exposed, so the position is polled.
        // One pixel of tolerance covers the rounding of center().
        QTRY_VERIFY(qAbs(window->frameGeometry().center().x() - centre.x()) <= 1);

        auto *button = window->findChild<DebugView *>()->showLogButton();
        QCOMPARE(button->text(), QString("Show Log in Files"));
        QCOMPARE(button->size(), QSize(150, 32));
        button->click();
        QCOMPARE(m_workspace.revealed(), QStringList{FileLogSink::shared().fileURL()});

        // A place away from the centre: still being there after the second show proves that the
        // window was not centred again.
        window->move(40, 60);
        QTRY_COMPARE(window->pos(), QPoint(40, 60));
        window->close();
        debug.show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTRY_COMPARE(window->pos(), QPoint(40, 60));
        window->close();
    }

    void screenshots() {
        AboutWindowController about(environment(), [] {});
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(about.window()));
        QVERIFY(saveInBothAppearances(about.window(), "about"));
        // Closed before the Debug window opens, so the two never share the screen during a
        // capture.
        about.window()->close();

        FakeServices fixture;
        DebugWindowController debug(fixture.services->environment);
        debug.show();
        QVERIFY(QTest::qWaitForWindowExposed(debug.window()));
        QVERIFY(saveInBothAppearances(debug.window(), "debug"));
        debug.window()->close();
    }
};

QTEST_MAIN(TestAboutAndDebug)
#include "tst_AboutAndDebug.moc"
