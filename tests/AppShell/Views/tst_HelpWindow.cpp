// The help window on the test session's X server: its topic cards, the shortcuts in its text,
// its saved frame and its screenshots.

#include "AppShell/Views/Kit/WindowPresentation.h"
#include "AppShell/Views/Support/HelpWindow.h"
#include "Platform/UserDefaults.h"
#include "support/Artefacts.h"
#include "support/LogCapture.h"
#include "support/RecordingHotKeyRegistrar.h"

#include <QApplication>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

using namespace halvorane;
using namespace halvorane::test;
using Action = GlobalHotKeys::Action;

namespace {

// The folder is taken from the source tree through a macro that is a string literal, so the two
// literals join at compile time. Tests that use it read the document the program ships, not one
// written by the test.
const QString shippedFolder = QStringLiteral(HALVORANE_SOURCE_DIR "/src/AppShell/Resources");

// A document in a folder of its own.
struct Document {
    // The folder and its Help.md are deleted with this object, so the tests keep the Document
    // alive for as long as the view or controller made from it.
    QTemporaryDir folder;
    explicit Document(const QByteArray &text) {
        QFile file(folder.filePath("Help.md"));
        // The QFile closes when the constructor ends, which flushes the text to disk before
        // HelpDocument::load can read it.
        if (file.open(QIODevice::WriteOnly))
            file.write(text);
    }
};

// The first topic has a placeholder that the shortcut text replaces, and the third has a heading
// with nothing under it.
const QByteArray threeTopics = "## First\nOpen with {remoteMode}.\n- A bullet\n## Second\nText\n## Third\n";

// The shortcuts as a test sets them.
struct Shortcuts {
    // A test edits this map and then calls shortcutsChanged. The view is not told of the edit in
    // any other way.
    QMap<Action, QString> glyphs{{Action::remoteMode, "Alt+Super+K"}};
    HelpDocument::ShortcutText text() {
        // The function captures this object, so Shortcuts must outlive the view that holds it. It
        // looks in the map at each call, which is why a later edit to glyphs shows up without a
        // new function being handed over.
        return [this](Action action) -> std::optional<QString> {
            if (!glyphs.contains(action))
                return std::nullopt;
            // An action missing from the map gives nullopt, which the text shows as "no shortcut".
            return glyphs.value(action);
        };
    }
};

// Reads the state from each header's accessible description, in card order, so a comparison also
// covers what a screen reader is told.
QStringList openStates(const HelpView &view) {
    QStringList states;
    for (const HelpTopicCard *card : view.cards())
        states << card->header()->accessibleDescription();
    return states;
}

// Joins the text of the runs in order and drops their styling, so a check compares the words
// alone.
QString plainText(const HelpTextLabel *label) {
    QString text;
    for (const InlineMarkdown::Run &run : label->runs())
        text += run.text;
    return text;
}

} // namespace

class TestHelpWindow : public QObject {
    Q_OBJECT
    LogCapture m_log;
    // One folder serves the whole run. Each test that stores settings names its own file in it, so
    // a frame or shortcut saved by one test can't change the start of another.
    QTemporaryDir m_settings;

private slots:
    // Qt Test calls this before each test function, so the log checks count only messages of the
    // test that is running.
    void init() { m_log.clear(); }

    void theFirstTopicOpensAndOneTopicIsOpenAtATime() {
        Document document(threeTopics);
        Shortcuts shortcuts;
        HelpView view(HelpDocument::load("Halvorane", "Accessibility", document.folder.path()), shortcuts.text());
        QCOMPARE(view.openTopic(), std::optional<QString>("First"));
        QCOMPARE(openStates(view), (QStringList{"Open", "Closed", "Closed"}));
        // The view is never shown here, so isVisible would be false for both bodies. isHidden
        // tells whether a body was itself hidden, which does differ between an open and a closed
        // card.
        QVERIFY(!view.cards()[0]->body()->isHidden());
        QVERIFY(view.cards()[1]->body()->isHidden());

        QTest::mouseClick(view.cards()[1]->header(), Qt::LeftButton);
        QCOMPARE(view.openTopic(), std::optional<QString>("Second"));
        QCOMPARE(openStates(view), (QStringList{"Closed", "Open", "Closed"}));
        // A second click on the open topic closes it and opens no other, so having no open topic
        // is a valid state, reported as nullopt.
        QTest::mouseClick(view.cards()[1]->header(), Qt::LeftButton);
        QCOMPARE(view.openTopic(), std::nullopt);
        QCOMPARE(openStates(view), (QStringList{"Closed", "Closed", "Closed"}));
    }

    void anOpenTopicTurnsItsChevron() {
        Document document(threeTopics);
        Shortcuts shortcuts;
        HelpView view(HelpDocument::load("Halvorane", "Accessibility", document.folder.path()), shortcuts.text());
        // The angle is polled because it may get to its end value only after events have run: 180
        // degrees when open, 0 when closed.
        QTRY_COMPARE(view.cards()[0]->header()->chevronAngle(), 180.0);
        QCOMPARE(view.cards()[1]->header()->chevronAngle(), 0.0);
        view.toggleTopic(view.cards()[0]->topic());
        QTRY_COMPARE(view.cards()[0]->header()->chevronAngle(), 0.0);
    }

    // What is open is decided by the title, not by the card. With the titles Same, Same and Other,
    // the first title opens two cards, and opening Other closes both.
    void topicsOfOneTitleOpenTogether() {
        Document document("## Same\none\n## Same\ntwo\n## Other\n");
        Shortcuts shortcuts;
        HelpView view(HelpDocument::load("Halvorane", "Accessibility", document.folder.path()), shortcuts.text());
        QCOMPARE(openStates(view), (QStringList{"Open", "Open", "Closed"}));
        view.toggleTopic(view.cards()[2]->topic());
        QCOMPARE(openStates(view), (QStringList{"Closed", "Closed", "Open"}));
        QCOMPARE(view.cards()[2]->blockLabels().size(), 0); // an empty inset panel
        QVERIFY(!view.cards()[2]->body()->isHidden());
    }

    void theTextFollowsTheShortcuts() {
        Document document(threeTopics);
        Shortcuts shortcuts;
        HelpView view(HelpDocument::load("Halvorane", "Accessibility", document.folder.path()), shortcuts.text());
        // The label is fetched once and read again after each change, so the view has to update
        // its labels in place. Rebuilding the cards would leave this pointer dangling.
        HelpTextLabel *label = view.cards()[0]->blockLabels()[0];
        QCOMPARE(plainText(label), QString("Open with Alt+Super+K."));
        shortcuts.glyphs[Action::remoteMode] = "Ctrl+Alt+K";
        view.shortcutsChanged();
        QCOMPARE(plainText(label), QString("Open with Ctrl+Alt+K."));
        shortcuts.glyphs.remove(Action::remoteMode);
        view.shortcutsChanged();
        QCOMPARE(plainText(label), QString("Open with no shortcut."));
        QVERIFY(label->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    }

    // The program's shortcuts in the open text, following each change made to them.
    void theTextFollowsTheHotKeys() {
        Document document(threeTopics);
        UserDefaults defaults(m_settings.filePath("hotkeys.conf"));
        RecordingHotKeyRegistrar registrar;
        // The registrar and the defaults are declared before the hot keys, and those before the
        // controller, so destruction runs the other way and nothing is left referring to a dead
        // object.
        GlobalHotKeys hotKeys(defaults, registrar);
        HelpWindowController controller("Halvorane", "Accessibility", hotKeys, document.folder.path(), defaults);
        HelpTextLabel *label = controller.view()->cards()[0]->blockLabels()[0];
        QCOMPARE(plainText(label), QString("Open with Alt+Super+K."));
        // Nobody calls shortcutsChanged in this test. The controller itself has to hear of the
        // change from the hot keys and pass it to the view.
        hotKeys.setHotKey(HotKey{38, 0x1800, "J"}, Action::remoteMode);
        QCOMPARE(plainText(label), QString("Open with Ctrl+Alt+J."));
        hotKeys.setHotKey(std::nullopt, Action::remoteMode);
        QCOMPARE(plainText(label), QString("Open with no shortcut."));
        hotKeys.restoreDefaultHotKeys();
        QCOMPARE(plainText(label), QString("Open with Alt+Super+K."));
    }

    void aMissingDocumentSaysSoAndIsLoggedOnce() {
        QTemporaryDir empty;
        UserDefaults defaults(m_settings.filePath("missing.conf"));
        Shortcuts shortcuts;
        // The folder has no Help.md, so loading fails. The failure is logged once while the
        // controller is being built.
        HelpWindowController controller("Halvorane", "Accessibility", shortcuts.text(), empty.path(), defaults);
        QVERIFY(controller.view()->cards().isEmpty());
        // Searching the whole window proves that the message is its one label, with no empty card
        // or heading beside it.
        const QList<QLabel *> labels = controller.window()->findChildren<QLabel *>();
        QCOMPARE(labels.size(), 1);
        QCOMPARE(labels.first()->text(), QString("Help could not be loaded."));
        QCOMPARE(m_log.messages("ui"), QStringList{"Help: could not load"});
        // Showing the window must not try the load again, which would add a second log line.
        presentWindow(controller.window());
        QCOMPARE(m_log.messages("ui"), QStringList{"Help: could not load"});
        controller.window()->close();
    }

    void theWindowKeepsItsSizeFromRunToRunAndOpensCentred() {
        UserDefaults defaults(m_settings.filePath("frame.conf"));
        Shortcuts shortcuts;
        {
            // The block ends the first controller before the next one is made, as the end of a run
            // would. Only the defaults carry the size across.
            HelpWindowController controller("Halvorane", "Accessibility", shortcuts.text(), shippedFolder, defaults);
            QWidget *window = controller.window();
            QCOMPARE(window->windowTitle(), QString("Halvorane Help"));
            QCOMPARE(window->size(), QSize(540, 540));
            QCOMPARE(window->minimumSize(), QSize(420, 320));
            QCOMPARE(windowLevel(window), WindowLevel::normal);
            presentWindow(window);
            QVERIFY(QTest::qWaitForWindowExposed(window));
            window->resize(300, 200); // below the minimum
            // The request for 300 by 200 is raised to the minimum of 420 by 320 in both
            // directions.
            QTRY_COMPARE(window->size(), QSize(420, 320));
            window->resize(600, 480);
            // The frame is written some time after the resize, so the test waits for the stored
            // value before it closes the window.
            QTRY_COMPARE(defaults.value("HelpWindowTV").toRect().size(), QSize(600, 480));
            window->close();
            QVERIFY(!window->isVisible());
        }
        HelpWindowController next("Halvorane", "Accessibility", shortcuts.text(), shippedFolder, defaults);
        // The saved size is already in place before the window is first presented.
        QCOMPARE(next.window()->size(), QSize(600, 480));
        presentWindow(next.window());
        QVERIFY(QTest::qWaitForWindowExposed(next.window()));
        const QPoint centre = next.window()->screen()->availableGeometry().center();
        // Only the horizontal centre is compared, and one pixel of difference is allowed because
        // QRect::center rounds for even widths.
        QTRY_VERIFY(qAbs(next.window()->frameGeometry().center().x() - centre.x()) <= 1);
        next.window()->close();
    }

    // The shipped document, its first topic open, as the user sees it.
    void screenshots() {
        UserDefaults defaults(m_settings.filePath("shots.conf"));
        Shortcuts shortcuts;
        // This replaces the whole map, so an action outside these four reads as having no shortcut
        // in the pictures.
        shortcuts.glyphs = {{Action::switchToMac, "Alt+Super+M"},
                            {Action::turnOffTV, "Alt+Super+X"},
                            {Action::nextInput, "Alt+Super+Tab"},
                            {Action::remoteMode, "Alt+Super+K"}};
        HelpWindowController controller("Halvorane", "Accessibility", shortcuts.text(), shippedFolder, defaults);
        presentWindow(controller.window());
        QVERIFY(QTest::qWaitForWindowExposed(controller.window()));
        const QList<HelpTopicCard *> cards = controller.view()->cards();
        // A failed QVERIFY leaves the function, so this also keeps cards[3] below within the list.
        QVERIFY(cards.size() >= 5);
        // Waiting for the end angle keeps a half-turned chevron out of the picture.
        QTRY_COMPARE(cards[0]->header()->chevronAngle(), 180.0);
        QVERIFY(saveInBothAppearances(controller.window(), "help"));
        controller.view()->toggleTopic(cards[3]->topic());
        // Opening the fourth topic closes the first, so both chevrons have to come to rest before
        // the second picture.
        QTRY_COMPARE(cards[0]->header()->chevronAngle(), 0.0);
        QTRY_COMPARE(cards[3]->header()->chevronAngle(), 180.0);
        QVERIFY(saveInBothAppearances(controller.window(), "help-remote-mode"));
        controller.window()->close();
    }
};

// The class with Q_OBJECT is declared in a .cpp file, so the code moc generates for it is included
// after the main function made here.
QTEST_MAIN(TestHelpWindow)
#include "tst_HelpWindow.moc"
