// The set-up window as a new user goes through it, on the X server: the fake renderer is found,
// chosen, its volume changed from the volume test, the key permission seen and set-up finished;
// each step is kept as a picture in both appearances. An Android TV is paired with the code it
// shows, on the real driver.

#include "AppShell/Views/Kit/TVButtonStyle.h"
#include "AppShell/Views/Setup/SetupWindowController.h"
#include "Platform/Keychain.h"
#include "Platform/LoginItems.h"
#include "TVKit/AndroidTV/ClientIdentity.h"
#include "support/Artefacts.h"
#include "support/FakeAndroidTV.h"
#include "support/FakeLoginItems.h"
#include "support/FakeServices.h"
#include "support/FakeTVDiscovery.h"
#include "support/FakeUPnPRenderer.h"
#include "support/LogCapture.h"
#include "support/MemoryKeychain.h"
#include "support/PrivateNetwork.h"

#include "AppShell/Views/Kit/TVLabel.h"
#include "AppShell/Views/Kit/TVTextField.h"
#include "AppShell/Views/Kit/TVTextStyle.h"
#include <QtTest>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace halvorane;
using namespace halvorane::test;
using Step = SetupView::Step;
using Device = TVDiscovery::Device;

namespace {
const QString tvHost = "127.0.0.9";
} // namespace

// One log serves the whole run, so its lines add up over the tests: look for a line in it or at
// the last one, but don't compare the full list.
class TestSetupWindow : public QObject {
    Q_OBJECT
    LogCapture m_log;
    FakeLoginItems m_loginItems;

    // Saves the window under a name that starts with "setup-". A failed QVERIFY in here leaves
    // only this helper: the failure is recorded, and the calling test goes on.
    void picture(QWidget *window, const QString &name) {
        // Layout changes are posted and normally wait for the event loop. Delivering them now
        // keeps the picture from showing the page half arranged.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QVERIFY(saveInBothAppearances(window, "setup-" + name));
    }

private slots:
    void initTestCase() {
        // The renderer below needs a fixed address and port, which another process on a shared
        // network could already hold.
        REQUIRE_PRIVATE_NETWORK();
        LoginItems::setMainApp(&m_loginItems);
    }
    void cleanupTestCase() { LoginItems::setMainApp(nullptr); }

    // The locals are declared in the order they depend on each other, so the window goes first at
    // the end, then the services, then the renderer. The renderer is up before anything looks for
    // it.
    void aNewUserGoesThroughSetUp() {
        FakeUPnPRenderer renderer(QHostAddress(tvHost), 9197);
        renderer.setVolume(20);
        FakeServices services;
        // Filled in by the factory each time a chooser is made, so after going back it points to
        // the new discovery.
        FakeTVDiscovery *discovery = nullptr;
        int discoveries = 0;
        int closed = 0;
        SetupWindowController setup(
            *services, Step::chooseTV, [&] { ++closed; },
            SetupDependencies{[&] {
                                  ++discoveries;
                                  auto made = std::make_unique<FakeTVDiscovery>();
                                  discovery = made.get();
                                  return std::unique_ptr<TVDiscovery>(std::move(made));
                              },
                              {}});
        setup.show();
        QVERIFY(QTest::qWaitForWindowExposed(setup.window()));
        SetupView *view = setup.view();
        QCOMPARE(discovery->starts, 1);
        picture(setup.window(), "1-choose-searching");

        // The first list has a device found by service, with no address; the second has one with a
        // host. The chooser shows them in that order, so the TV with the address is row 1 and has
        // a button to choose it.
        discovery->find({Device{"Bedroom", std::nullopt, "Bedroom", "_airplay._tcp"}},
                        {Device{"[TV] Living Room", tvHost, std::nullopt, std::nullopt}});
        picture(setup.window(), "1-choose-found");
        const auto rows = view->chooser()->rows();
        QCOMPARE(rows.size(), 2);
        QVERIFY(rows[1].choose);
        QTest::mouseClick(rows[1].choose, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(view->step(), Step::testVolume, 20000);
        QCOMPARE(services->tvStore().selected()->host, tvHost);
        // The page checks the TV when it is shown, and the volume of 20 can be read from it once
        // that has ended.
        QTRY_VERIFY(!view->isBusy());
        QVERIFY(view->pageTexts().contains("Volume: 20"));
        picture(setup.window(), "2-test-volume");

        // Back on the first step: the chosen TV above a new search.
        QTest::mouseClick(view->navigationButton("Back"), Qt::LeftButton);
        QCOMPARE(view->step(), Step::chooseTV);
        QVERIFY(view->pageTexts().contains("Selected: Living Room (" + tvHost + ")"));
        QCOMPARE(discoveries, 2); // the chooser and its discovery are made anew with the page
        QCOMPARE(discovery->starts, 1);
        picture(setup.window(), "1-choose-selected");
        QTest::mouseClick(view->navigationButton("Continue"), Qt::LeftButton);
        QCOMPARE(view->step(), Step::testVolume);
        QTRY_VERIFY(!view->isBusy());

        QTest::mouseClick(view->pageButton("Volume +1"), Qt::LeftButton);
        // The TV changes before the page hears of it, so the renderer, the text and the end of the
        // command are awaited one after another.
        QTRY_COMPARE(renderer.volume(), 21);
        QTRY_VERIFY(view->pageTexts().contains("Volume: 21"));
        QTRY_VERIFY(!view->isBusy());
        // This answer opens the help but keeps the step, so "Yes, Continue" is still there for the
        // click after the picture.
        QTest::mouseClick(view->navigationButton("No"), Qt::LeftButton);
        picture(setup.window(), "2-test-volume-no");
        QTest::mouseClick(view->navigationButton("Yes, Continue"), Qt::LeftButton);
        QCOMPARE(view->step(), Step::volumeKeys);
        picture(setup.window(), "3-volume-keys-allowed");
        // Clearing this one flag is enough here for the row to offer "Skip for Now", which is
        // clicked next.
        services.keyTap.trusted = false;
        services->keyRouter().refreshKeyTap();
        picture(setup.window(), "3-volume-keys-not-allowed");

        QTest::mouseClick(view->navigationButton("Skip for Now"), Qt::LeftButton);
        QCOMPARE(view->step(), Step::power);
        picture(setup.window(), "4-power");
        QTest::mouseClick(view->navigationButton("Done"), Qt::LeftButton);
        QCOMPARE(closed, 1);
        QVERIFY(!setup.window()->isVisible());
        const QStringList ui = m_log.messages("ui");
        QVERIFY(ui.contains("Setup step: Test the Volume"));
        QVERIFY(ui.contains("Setup: volume test answer=yes"));
        QVERIFY(ui.contains("Setup step: Power and Input"));
        QCOMPARE(ui.last(), QString("Setup window closed"));
    }

    // Choosing this TV doesn't finish the step by itself: the chooser asks for the code the TV
    // shows, and the view moves on after the pairing has succeeded.
    void aNewUserPairsAnAndroidTVWithItsCode() {
        MemoryKeychain keychain;
        // Set before the client identity is obtained, so that what gets stored goes to memory and
        // not to the user's keychain.
        Keychain::setShared(&keychain);
        obtainClientIdentity();
        FakeAndroidTV tv(TestCertificate::make("android tv"));
        QVERIFY(tv.isListening());
        FakeServices services;
        FakeTVDiscovery *discovery = nullptr;
        SetupWindowController setup(*services, Step::chooseTV, {},
                                    SetupDependencies{[&] {
                                                          auto made = std::make_unique<FakeTVDiscovery>();
                                                          discovery = made.get();
                                                          return std::unique_ptr<TVDiscovery>(std::move(made));
                                                      },
                                                      {}});
        setup.show();
        QVERIFY(QTest::qWaitForWindowExposed(setup.window()));
        SetupView *view = setup.view();
        // The one device is in the list with addresses, so it is row 0 here.
        discovery->find({}, {Device{"Living Room", "127.0.0.1", std::nullopt, std::nullopt}});
        QTest::mouseClick(view->chooser()->rows().at(0).choose, Qt::LeftButton);
        // The code field may not exist until the TV asks for a code, so the pointer is tested
        // before its visibility. The wait is long because the pairing connection has to be made
        // first.
        QTRY_VERIFY_WITH_TIMEOUT(view->chooser()->codeField() && view->chooser()->codeField()->isVisible(), 20000);
        // The field and the TV's code needn't appear at the same moment, and typing an empty code
        // would pair nothing.
        QTRY_VERIFY(!tv.shownCode().isEmpty());
        picture(setup.window(), "1-choose-code");

        // The code field has the window's keyboard (the shared X server's focus may be another
        // test's): what the user types goes there, not into the address.
        QTRY_COMPARE(setup.window()->focusWidget(), static_cast<QWidget *>(view->chooser()->codeField()));
        // The keys go to whatever holds the focus, not to the code field by name. If the focus
        // were wrong, the code would land elsewhere and the next check or the pairing would fail.
        QTest::keyClicks(setup.window()->focusWidget(), tv.shownCode());
        QCOMPARE(view->chooser()->addressField()->text(), QString());
        QTest::mouseClick(view->chooser()->pairButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(view->step(), Step::testVolume, 20000);
        QCOMPARE(services->tvStore().selected()->driver, TVDriverKind::androidTV);
        QTRY_VERIFY(view->pageTexts().contains("Volume: 12"));
        Keychain::setShared(nullptr);
    }

    // Return pressed on the X server presses the page's default button, though nothing on these
    // pages takes the keyboard; the step line is in the caption size.
    void returnPressesTheDefaultButton_data() {
        // The steps are passed as whole numbers, which leaves -1 free to mean that no step
        // follows.
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("next"); // -1: set-up closes
        QTest::newRow("Test the Volume") << int(Step::testVolume) << int(Step::volumeKeys);
        QTest::newRow("Volume Keys") << int(Step::volumeKeys) << int(Step::power);
        QTest::newRow("Power and Input") << int(Step::power) << -1;
    }
    void returnPressesTheDefaultButton() {
        QFETCH(int, step);
        QFETCH(int, next);
        FakeServices services;
        services->tvStore().selectTV(localTV());
        int closed = 0;
        SetupWindowController setup(
            *services, Step(step), [&] { ++closed; },
            SetupDependencies{[] { return std::make_unique<FakeTVDiscovery>(); }, {}});
        setup.show();
        setup.window()->activateWindow();
        // The X server gives a key to the window that has its focus, so the key must not be sent
        // before the window is active.
        QVERIFY(QTest::qWaitForWindowActive(setup.window()));
        SetupView *view = setup.view();
        QTRY_VERIFY(!view->isBusy());
        // The step counts from 0 and the header from 1: for Volume Keys, 2 becomes "Step 3 of 4".
        const QString stepLine = QString("Step %1 of 4").arg(step + 1);
        // Stays false if no label has the text, so a missing step line fails as well as one in the
        // wrong size.
        bool captionSized = false;
        for (const TVLabel *label : view->findChildren<TVLabel *>())
            if (label->text() == stepLine)
                captionSized = label->font() == tvFont(TVTextStyle::caption);
        QVERIFY(captionSized);

        // A connection of the test's own, separate from the one Qt uses, so the key arrives as if
        // it came from a keyboard.
        Display *display = XOpenDisplay(nullptr);
        QVERIFY(display);
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_Return), True, CurrentTime);
        // The key is released as well. Held down, it could repeat and press the default button of
        // the following page too.
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_Return), False, CurrentTime);
        // Xlib collects requests in a buffer. Without the flush the key might not leave it while
        // the test waits for its effect.
        XFlush(display);
        if (next < 0)
            QTRY_COMPARE(closed, 1);
        else
            QTRY_COMPARE(int(view->step()), next);
        XCloseDisplay(display);
    }
};

QTEST_MAIN(TestSetupWindow)
#include "tst_SetupWindow.moc"
