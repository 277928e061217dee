// What the user reads on screen says what is true on this computer: the texts of the panel, the
// set-up steps, the settings, About, Debug and help windows, the notices, the driver errors shown
// to the user and the compatibility report name no other platform, its places or its key symbols.

#include "AppShell/BoxTypist.h"
#include "AppShell/CompatibilityReport.h"
#include "AppShell/GlobalHotKeys.h"
#include "AppShell/LoginItem.h"
#include "AppShell/Views/Kit/TVLabel.h"
#include "AppShell/Views/Notices/CECMissingNotice.h"
#include "AppShell/Views/Notices/VolumeKeyNotice.h"
#include "AppShell/Views/Panel/MenuModel.h"
#include "AppShell/Views/Panel/TVMenuView.h"
#include "AppShell/Views/Settings/SettingsWindow.h"
#include "AppShell/Views/Setup/SetupView.h"
#include "AppShell/Views/Support/AboutWindow.h"
#include "AppShell/Views/Support/DebugWindow.h"
#include "AppShell/Views/Support/HelpDocument.h"
#include "AppShell/Views/Support/HelpWindow.h"
#include "AppShell/VolumeKeyRouter.h"
#include "TVKit/AndroidTV/AndroidTVError.h"
#include "TVKit/LGWebOS/LGWebOSError.h"
#include "TVKit/Roku/RokuError.h"
#include "TVKit/Samsung/SamsungRemoteError.h"
#include "TVKit/Sony/SonyError.h"
#include "TVKit/TVError.h"
#include "support/FakeLoginItems.h"
#include "support/FakeServices.h"
#include "support/FakeTVDiscovery.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

using namespace halvorane;
using namespace halvorane::test;
using Action = GlobalHotKeys::Action;
using Step = SetupView::Step;

namespace {

// Read by offending(). Matching is case-sensitive, and a word that begins with a letter has to
// stand alone, so "Mac" does not match "macOS" and each needs its own entry. A key symbol is found
// anywhere in a text.
const QStringList otherPlatformWords{"Mac", "macOS", "Finder", "System Settings", "⌘", "⌥", "⌃", "⇧"};

// Every text a widget and its children can show: label and button texts, tool tips, accessible
// names, placeholders and window titles, hidden ones included (they show in other states).
QStringList shownTexts(const QWidget *top) {
    QStringList texts{top->windowTitle()};
    // findChildren() goes through all depths below the top widget but leaves out the widget
    // itself, so the list starts with it. Otherwise its own tool tip and accessible texts would be
    // missed.
    QList<const QWidget *> widgets{top};
    for (const QWidget *child : top->findChildren<QWidget *>())
        widgets.append(child);
    for (const QWidget *widget : std::as_const(widgets)) {
        texts << widget->toolTip() << widget->accessibleName() << widget->accessibleDescription();
        if (const auto *label = qobject_cast<const QLabel *>(widget))
            texts << label->text();
        if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
            texts << button->text();
        // Only the placeholder of a field is read. What has been typed into it is the user's text,
        // not the app's.
        if (const auto *field = qobject_cast<const QLineEdit *>(widget))
            texts << field->placeholderText();
    }
    // Each widget adds three strings even when it has none set. Null and empty strings compare
    // equal in Qt, so this removes both, and a screen with nothing to say gives an empty list,
    // which the test rejects.
    texts.removeAll(QString());
    return texts;
}

// The texts that name another platform, each with the word found.
QStringList offending(const QStringList &texts) {
    // A text is listed once for each word it holds, so "⌥⌘K" gives two entries. Symbols get no \b
    // around them: they are not word characters, so a boundary before "⌘" at the start of a text
    // or after a space would never match.
    QStringList found;
    for (const QString &text : texts)
        for (const QString &word : otherPlatformWords) {
            // "Mac" as a word, not inside another ("Machine", "macOS" is its own entry).
            const QRegularExpression pattern(word.front().isLetter() ? "\\b" + QRegularExpression::escape(word) + "\\b"
                                                                     : QRegularExpression::escape(word));
            if (pattern.match(text).hasMatch())
                found << "[" + word + "] " + text;
        }
    return found;
}

// Passed by name as the discovery factory of the set-up view and the settings window. Each call
// makes a new fake, whose ownership goes to the caller.
std::unique_ptr<TVDiscovery> silentDiscovery() { return std::make_unique<FakeTVDiscovery>(); }

QStringList panelTexts(std::optional<int> cecAdapters, Edition edition = Edition::direct) {
    FakeServices services(cecAdapters, edition);
    // Both kinds of access are refused before the model and the view exist, so the panel is read
    // in the state in which it lacks them.
    services.keyTap.trusted = false;
    services.keyTap.listenAccess = false;
    services->tvStore().selectTV(localTV(TVDriverKind::androidTV));
    // The shortcut shown for this action comes from the app's own keyDisplayString(), so the
    // spelling of the keys is checked along with the words.
    services.hotKeys.glyphs = {
        {Action::switchToMac, GlobalHotKeys::keyDisplayString(GlobalHotKeys::defaultHotKey(Action::switchToMac))}};
    MenuModel model(*services);
    model.refresh();
    TVMenuView view(model, [](VolumeKeyRouter &router, const QString &appName, auto close) {
        return new VolumeKeyNotice(router, appName, close);
    });
    // The strings are copied out before the locals go. These are destroyed in reverse order: the
    // view, then its model, then the services under both.
    return shownTexts(&view);
}

// Builds the set-up view directly on one step, with a TV already chosen, so no step has to be
// clicked through. The two empty functions stand where the view would call back.
QStringList setupTexts(Step step, std::optional<int> cecAdapters, Edition edition = Edition::direct) {
    FakeServices services(cecAdapters, edition);
    services->tvStore().selectTV(localTV());
    services.keyTap.trusted = false;
    services.keyTap.listenAccess = false;
    SetupView view(
        *services, [] {}, step, SetupDependencies{silentDiscovery, [] {}});
    return shownTexts(&view);
}

QStringList settingsTexts() {
    // The services and the login items are declared before the controller, which is given pointers
    // into both, so they outlive it. No TV is chosen here. Texts of tabs that are not in front are
    // collected too, because hidden children count.
    FakeServices services;
    services.keyTap.trusted = false;
    FakeLoginItems loginItems;
    SettingsWindowController controller(
        *services, [] {}, SettingsWindowController::Dependencies{silentDiscovery, &loginItems, &services.notices});
    controller.show();
    return shownTexts(controller.window());
}

// The store flag is derived from the edition instead of being passed separately, so the two can't
// disagree in a test.
AppEnvironment environment(Edition edition = Edition::direct) {
    return AppEnvironment{
        edition, EditionInfo::isAppStore(edition), "Halvorane", "app.halvorane.Halvorane", "1.0", "1", std::nullopt};
}

QStringList helpTexts(Edition edition = Edition::direct) {
    // The help is read from the source tree through a path set at build time, so the test needs no
    // installed copy of the resources.
    const QString folder = QStringLiteral(HALVORANE_SOURCE_DIR "/src/AppShell/Resources");
    const QList<HelpTopic> topics =
        HelpDocument::load("Halvorane", VolumeKeyRouter::permissionPaneName(edition, 0), folder);
    const HelpDocument::ShortcutText shortcut = [](Action action) {
        return std::optional(GlobalHotKeys::keyDisplayString(GlobalHotKeys::defaultHotKey(action)));
    };
    HelpView view(topics, shortcut);
    QStringList texts = shownTexts(&view);
    // The loaded topics are read as well as the view, so each title and block is checked whether
    // or not the view has a widget for it at this moment. Shortcuts are filled in by the same
    // function the view gets.
    for (const HelpTopic &topic : topics) {
        texts << topic.title;
        for (const HelpBlock &block : topic.blocks)
            texts << HelpDocument::substituteShortcuts(block.text, shortcut);
    }
    return texts;
}

QStringList noticeTexts() {
    QStringList texts{CECMissingNotice::message()};
    // Typing can fail with a typed driver error or with any other exception. One of each goes
    // through the same function, so the wording for both is read.
    const TypedError<AndroidTVError> notPaired(AndroidTVError::notPaired);
    const std::runtime_error other("no answer");
    texts << BoxTypist::typingFailureMessage(notPaired, "Box") << BoxTypist::typingFailureMessage(other, "Box");
    RecordingNotices notices;
    FakeLoginItems loginItems;
    // Set before setEnabled(): the item is still off after registering, so switching it on fails
    // and the notice about that lands in the recorder.
    loginItems.statusAfterRegister = LoginItemStatus::notRegistered;
    LoginItem::setEnabled(true, notices, loginItems);
    for (const RecordingNotices::Notice &notice : notices.shown)
        texts << notice.title << notice.message;
    for (Action action : GlobalHotKeys::allActions())
        texts << GlobalHotKeys::title(action) << GlobalHotKeys::keyDisplayString(GlobalHotKeys::defaultHotKey(action));
    for (HotKeyError kind :
         {HotKeyError::usedBy, HotKeyError::needsModifiers, HotKeyError::usedByMacOS, HotKeyError::registrationFailed})
        texts << errorMessage(kind, "remoteMode");
    return texts;
}

// The kinds are written out by hand, so a new kind of error is checked only once it is added to
// its list. The second argument fills the place of the detail where a driver's messages take one.
QStringList driverErrorTexts() {
    QStringList texts;
    for (auto kind : {AndroidTVError::rejected, AndroidTVError::wrongCode, AndroidTVError::noResponse,
                      AndroidTVError::notPaired, AndroidTVError::differentTV, AndroidTVError::pairingClosed})
        texts << errorMessage(kind, "detail");
    for (auto kind : {LGWebOSError::declined, LGWebOSError::failed, LGWebOSError::notPaired, LGWebOSError::noResponse,
                      LGWebOSError::noOtherInput})
        texts << errorMessage(kind, "detail");
    for (auto kind : {RokuError::controlDisabled, RokuError::appNotInstalled, RokuError::noOtherInput})
        texts << errorMessage(kind);
    for (auto kind : {SamsungRemoteError::noResponse, SamsungRemoteError::notAllowed,
                      SamsungRemoteError::certificateChanged, SamsungRemoteError::appNotOpened})
        texts << errorMessage(kind);
    for (auto kind :
         {SonyError::failed, SonyError::keyRefused, SonyError::screenOff, SonyError::turnedOff,
          SonyError::appNotInstalled, SonyError::noOtherInput, SonyError::unexpectedReply, SonyError::cancelled})
        texts << errorMessage(kind, "detail");
    for (auto kind : {TVError::differentDevice, TVError::noVolumeControl, TVError::unsupported,
                      TVError::certificateChanged, TVError::secretNotSaved})
        texts << errorMessage(kind, "found");
    return texts;
}

QStringList reportTexts() {
    FakeServices services;
    CompatibilityReportSources sources;
    // A fixed system name keeps the result independent of the computer the test runs on.
    sources.operatingSystem = QStringLiteral("Debian GNU/Linux 12 (bookworm), Linux 6.1.0");
    return thisMacReportLines(*services, sources) << QStringLiteral("## This Computer");
}

} // namespace

// The data function builds the texts of each screen while it fills the table, and the test
// function only searches them. A failure names the screen by its row and each text by the word
// found in it.
class TestScreenTexts : public QObject {
    Q_OBJECT
private slots:
    void noTextNamesAnotherPlatform_data() {
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("panel") << panelTexts(1);
        QTest::newRow("panel without HDMI-CEC") << panelTexts(0);
        // The steps differ only in the page the view opens on. The row takes the step's own title
        // as its name, so a failure points to the page as the user knows it.
        for (Step step : {Step::chooseTV, Step::testVolume, Step::volumeKeys, Step::power})
            QTest::newRow(qPrintable("set-up: " + SetupView::title(step))) << setupTexts(step, 1);
        QTest::newRow("set-up: power without HDMI-CEC") << setupTexts(Step::power, 0);
        QTest::newRow("settings") << settingsTexts();
        // The temporary view lives until the end of the full statement, long enough for its texts
        // to be copied into the row.
        QTest::newRow("About") << shownTexts(std::make_unique<AboutView>(environment(), 10).get());
        QTest::newRow("Debug") << shownTexts(std::make_unique<DebugView>(environment()).get());
        QTest::newRow("help") << helpTexts();
        QTest::newRow("notices") << noticeTexts();
        QTest::newRow("driver errors") << driverErrorTexts();
        QTest::newRow("report") << reportTexts();
        // The store edition has texts of its own: it only listens to the volume keys.
        const Edition store = Edition::appStore;
        QTest::newRow("panel, store edition") << panelTexts(1, store);
        QTest::newRow("set-up: Volume Keys, store edition") << setupTexts(Step::volumeKeys, 1, store);
        QTest::newRow("Debug, store edition") << shownTexts(std::make_unique<DebugView>(environment(store)).get());
        QTest::newRow("help, store edition") << helpTexts(store);
    }
    void noTextNamesAnotherPlatform() {
        QFETCH(QStringList, texts);
        // An empty list would pass the search below without anything having been read.
        QVERIFY(!texts.isEmpty());
        const QStringList found = offending(texts);
        QVERIFY2(found.isEmpty(), qPrintable(found.join("\n")));
    }

    // The check itself finds each word, and no word inside another.
    void theWordsAreFound() {
        // Five hits from four texts: one for "Mac", two for the symbols of "⌥⌘K", one for "System
        // Settings" and one for "Finder". "Machine" adds none.
        QCOMPARE(offending({"Switch to Mac", "Machine", "⌥⌘K", "Open System Settings", "Show Log in Finder"}).size(),
                 5);
        QVERIFY(offending({"Alt+Super+K", "this computer", "Show Log in Files"}).isEmpty());
    }
};

// The widgets built for the rows need a QApplication, which this macro creates when Qt Widgets is
// in use.
QTEST_MAIN(TestScreenTexts)
#include "tst_ScreenTexts.moc"
