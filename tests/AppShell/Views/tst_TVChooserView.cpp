// The TV chooser on a store whose identification and pairing are fakes and on a discovery that
// sends nothing: when it reports a chosen TV, its busy guard, the code rule, the rows and the
// pairing sections, each kept as a picture in both appearances.

#include "AppShell/Views/Kit/TVButtonStyle.h"
#include "AppShell/Views/Kit/TVCard.h"
#include "AppShell/Views/Kit/TVTextField.h"
#include "AppShell/Views/Setup/TVChooserView.h"
#include "Platform/UserDefaults.h"
#include "TVKit/AndroidTV/AndroidTVError.h"
#include "TVKit/LGWebOS/LGWebOSError.h"
#include "support/Artefacts.h"
#include "support/Await.h"
#include "support/FakePairing.h"
#include "support/FakeTVDiscovery.h"
#include "support/LogCapture.h"
#include "support/PrivateNetwork.h"
#include "support/TVRecord.h"

#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

using namespace halvorane;
using namespace halvorane::test;
using Device = TVDiscovery::Device;
using Method = TVStore::PendingPairing::Method;

namespace {

// One loopback address for each fake TV: listeners and probe answers are set by host, so what one
// TV offers doesn't leak into another.
const QString lgHost = "127.0.0.2";
const QString androidHost = "127.0.0.3";
const QString sonyHost = "127.0.0.4";
const QString rokuHost = "127.0.0.6";
const QString upnpHost = "127.0.0.7";
// In milliseconds, against the 5 seconds that a plain QTRY_ macro waits.
constexpr int identifying = 20000; // an identification may wait for an SSDP search

} // namespace

// Each test prepares the fakes, acts through the view's own fields and buttons, and then reads
// three places: the store for what was selected or is pending, the view for its texts and enabled
// controls, and m_chosen for what was reported to the owner. Identification and pairing finish
// later, so results are awaited with QTRY_ macros, while checks right after a click show what the
// view does at once.
class TestTVChooserView : public QObject {
    Q_OBJECT
    LogCapture m_log;
    // Shared by all tests of the run, which is why init() removes the defaults file in it.
    QTemporaryDir m_folder;
    // The store is built on the defaults and the view on the store. Members are destroyed in
    // reverse order, so the window declared further down goes before what its view uses.
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<FakePairing> m_fakes;
    std::unique_ptr<TVStore> m_store;
    // Borrowed: the factory in makeView() gives the ownership away and keeps this pointer to steer
    // the fake. It is valid only as long as the view that asked for it.
    FakeTVDiscovery *m_discovery = nullptr;
    // The view on a card in a window, as set-up shows it.
    std::unique_ptr<QWidget> m_window;
    // Owned by the window through its card, so it dangles once m_window is reset.
    TVChooserView *m_view = nullptr;
    // Counts the reports instead of keeping a flag, so a TV reported twice fails a comparison with
    // 1.
    int m_chosen = 0;

    // Replaces the window, and with it the view and the discovery, so a test may call it again for
    // a view with another start. The store and the fakes stay as they are.
    void makeView(bool searchesOnAppear = true) {
        m_window = std::make_unique<QWidget>();
        applyTVWindowStyle(m_window.get());
        TVButtonStyle{}.apply(m_window.get());
        auto *card = new QWidget(m_window.get());
        applyCardBackground(card, true);
        m_view = new TVChooserView(
            *m_store, searchesOnAppear, [this] { ++m_chosen; },
            [this] {
                // The pointer is taken before the move, which empties the unique_ptr.
                auto made = std::make_unique<FakeTVDiscovery>();
                m_discovery = made.get();
                return std::unique_ptr<TVDiscovery>(std::move(made));
            });
        auto *cardLayout = new QVBoxLayout(card);
        cardLayout->setContentsMargins(14, 14, 14, 14);
        cardLayout->addWidget(m_view);
        cardLayout->addStretch(1);
        auto *layout = new QVBoxLayout(m_window.get());
        layout->setContentsMargins(18, 18, 18, 18);
        layout->addWidget(card);
        m_window->resize(520, 380);
        m_window->show();
        // Focus reaches the fields only in the active window.
        QApplication::setActiveWindow(m_window.get());
    }
    // Grows the window when a section needs more room: a hint of 450 gives 520 x 450, one of 300
    // stays at 380. Sections shown or hidden just before have merely posted a layout request, and
    // without handling it the picture could have them at their old places.
    void picture(const QString &name) {
        m_window->resize(520, qMax(380, m_window->sizeHint().height()));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest); // as the event loop would first
        QVERIFY(saveInBothAppearances(m_window.get(), "chooser-" + name));
    }
    // Types by key events instead of setText(), so the field gets focus and edits as from a user.
    // The key's echo mode depends on that focus.
    void typeInto(QLineEdit *field, const QString &text) {
        field->setFocus();
        field->clear();
        QTest::keyClicks(field, text);
    }
    // Brings the view to a pending pairing of the given kind by way of the address field. What the
    // host offers decides the kind: ports 6466 and 6467 lead to a code, port 3000 to an approval
    // on the TV, and an answer to the Sony probe to a key. The fake has to be ready before Return,
    // which starts the identification.
    void startPairing(const QString &host, Method method) {
        switch (method) {
        case Method::code: m_fakes->listen(host, {6466, 6467}); break;
        case Method::acceptOnTV: m_fakes->listen(host, {3000}); break;
        case Method::key:
            m_fakes->probes.sony[host] = SonyBravia::Identification{{host, std::nullopt}, "KD-55X85J", "5"};
            break;
        }
        typeInto(m_view->addressField(), host);
        QTest::keyClick(m_view->addressField(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!m_view->isBusy(), identifying);
        // Guards the dereference below and prints the view's message, which says why no pairing
        // began.
        QVERIFY2(m_store->pendingPairing(), qPrintable(m_view->message()));
        QCOMPARE(m_store->pendingPairing()->method, method);
    }

private slots:
    // Runs before each test and each data row. The file goes before the defaults are opened, so no
    // TV selected by an earlier test is read back, and the fakes are installed before the view can
    // use the store.
    void init() {
        REQUIRE_PRIVATE_NETWORK();
        QFile::remove(m_folder.filePath("defaults.conf"));
        m_defaults = std::make_unique<UserDefaults>(m_folder.filePath("defaults.conf"));
        m_fakes = std::make_unique<FakePairing>();
        m_store = std::make_unique<TVStore>(*m_defaults, FakePairing::answeringControls(),
                                            FakePairing::answeringKeyControls());
        m_fakes->install(*m_store);
        m_chosen = 0;
        makeView();
    }
    // From the user to the used: the view refers to the store, and the store has the fakes
    // installed. The defaults stay until the next init() replaces them, when no store refers to
    // them any more.
    void cleanup() {
        m_window.reset();
        m_store.reset();
        m_fakes.reset();
    }

    void aTVIdentifiedAtOnceIsChosen() {
        m_fakes->probes.roku[rokuHost] = RokuECP::DeviceInfo{"Bedroom", "3930X", "Roku", "1", true};
        m_discovery->find({Device{"Bedroom", rokuHost, "Bedroom", "_airplay._tcp"}});
        QCOMPARE(m_view->rows().size(), 1);
        m_view->rows()[0].choose->click();
        // Busy is set within the click itself. Waiting for the end of busy therefore can't succeed
        // before the work has begun.
        QVERIFY(m_view->isBusy());
        QVERIFY(m_view->shownTexts().contains("Connecting…"));
        QTRY_COMPARE_WITH_TIMEOUT(m_chosen, 1, identifying);
        // The probe's answer supplies the "1" in the identifier, while the Bonjour name comes from
        // the row that was clicked.
        QCOMPARE(m_store->selected()->udn, QString("roku:1"));
        QCOMPARE(m_store->selected()->bonjourName, std::optional<QString>("Bedroom"));
        QVERIFY(!m_view->shownTexts().contains("Connecting…"));
        // The chosen TV's row has the checkmark and can be chosen again.
        QTRY_VERIFY(m_view->rows()[0].isChecked);
        QVERIFY(m_view->rows()[0].choose);
    }

    void aCodePairingChoosesTheTV() {
        startPairing(androidHost, Method::code);
        QCOMPARE(m_chosen, 0);
        QVERIFY(m_view->shownTexts().contains("Type the code shown on the TV that 127.0.0.3 is connected to."));
        // Five or seven characters are not a code; Return then does nothing.
        for (const QString &code : {QString("1A2B3"), QString("1A2B3C4")}) {
            typeInto(m_view->codeField(), code);
            QVERIFY(!m_view->pairButton()->isEnabled());
            QTest::keyClick(m_view->codeField(), Qt::Key_Return);
        }
        // The session keeps the codes it is given, so an empty list shows that Return sent
        // nothing, not just that the button was disabled.
        QVERIFY(m_fakes->androidSessions[0]->codes.isEmpty());
        // A wrong code keeps the section and the code, and shows the store's text.
        typeInto(m_view->codeField(), "999999");
        QVERIFY(m_view->pairButton()->isEnabled());
        QTest::keyClick(m_view->codeField(), Qt::Key_Return);
        QTRY_VERIFY(!m_view->isBusy());
        QCOMPARE(m_view->message(), errorMessage(AndroidTVError::wrongCode));
        QCOMPARE(m_view->codeField()->text(), QString("999999"));
        picture("code-wrong");
        QCOMPARE(m_chosen, 0);
        typeInto(m_view->codeField(), "1A2B3C");
        // The wrong code went by Return and this one goes by the button, so both ways are covered.
        // Success empties the field that the failure left filled.
        m_view->pairButton()->click();
        QTRY_COMPARE(m_chosen, 1);
        QCOMPARE(m_view->codeField()->text(), QString());
        QCOMPARE(m_store->selected()->driver, TVDriverKind::androidTV);
        QCOMPARE(m_view->message(), QString());
    }

    void aKeyboardRemoteIsNotAChoice() {
        m_fakes->listen(upnpHost, {6466, 6467});
        // The TV is selected in the store directly, which doesn't count as a choice in the view.
        // The texts below say "Den", without the "[TV]" in front.
        m_store->selectTV(TVRecord().host(upnpHost).name("[TV] Den"));
        QTRY_VERIFY(m_store->canAddRemote());
        QVERIFY(m_view->shownTexts().contains(
            "Den also has the Google TV remote: the keyboard can move around its menus. The TV shows a code once, "
            "and the volume keeps working as it does now."));
        picture("keyboard-remote-offer");
        m_view->addRemoteButton()->click();
        QTRY_VERIFY(m_store->pendingPairing());
        QVERIFY(m_store->pendingPairing()->addsRemote);
        QVERIFY(m_view->shownTexts().contains("Type the code shown on Den."));
        typeInto(m_view->codeField(), "1A2B3C");
        QTest::keyClick(m_view->codeField(), Qt::Key_Return);
        QTRY_VERIFY(m_store->selected()->androidRemote);
        // A second wait, as the store can have the remote before the view has finished its
        // operation. Only then does a count of 0 show that nothing was reported.
        QTRY_VERIFY(!m_view->isBusy());
        QCOMPARE(m_chosen, 0);
        QCOMPARE(m_view->codeField()->text(), QString());
        QVERIFY(m_view->removeRemoteButton()->isVisible());
        QVERIFY(m_view->shownTexts().contains("The keyboard can control Den."));
        picture("keyboard-remote");
        m_view->removeRemoteButton()->click();
        QTRY_VERIFY(!m_store->selected()->androidRemote);
    }

    void aKeyPairingChoosesTheTV() {
        m_fakes->listen(sonyHost, {6466, 6467}); // the Google TV remote is offered too
        startPairing(sonyHost, Method::key);
        QVERIFY(m_view->shownTexts().contains("127.0.0.4 needs a key for IP control."));
        QVERIFY(m_view->androidTVRemoteButton()->isVisible());
        QVERIFY(!m_view->connectButton()->isEnabled());
        // The key is readable only while it is typed.
        typeInto(m_view->keyField(), "0000");
        QCOMPARE(m_view->keyField()->echoMode(), QLineEdit::Normal);
        m_view->addressField()->setFocus();
        QCOMPARE(m_view->keyField()->echoMode(), QLineEdit::Password);
        picture("key");
        // Set just before connecting: the key is tried against this answer, and its "abc" becomes
        // the identifier "sony:abc".
        m_fakes->probes.sonySystem[sonyHost] = SonyBravia::SystemInformation{"abc", "KD-55X85J"};
        m_view->connectButton()->click();
        QTRY_COMPARE(m_chosen, 1);
        QCOMPARE(m_view->keyField()->text(), QString());
        QCOMPARE(m_store->selected()->udn, QString("sony:abc"));
    }

    void theGoogleTVRemoteInsteadOfTheKey() {
        // startPairing() sets up just the Sony probe for a key, so the ports of the other remote
        // have to be opened here.
        m_fakes->listen(sonyHost, {6466, 6467});
        startPairing(sonyHost, Method::key);
        typeInto(m_view->keyField(), "0000");
        m_view->androidTVRemoteButton()->click();
        QTRY_COMPARE(m_store->pendingPairing()->method, Method::code);
        QTRY_VERIFY(!m_view->isBusy());
        // The typed key is dropped on the change of method, although no pairing has succeeded yet.
        QCOMPARE(m_view->keyField()->text(), QString());
        QVERIFY(m_view->codeField()->isVisible());
    }

    void anApprovalOnTheTVChoosesTheTV() {
        startPairing(lgHost, Method::acceptOnTV);
        QVERIFY(m_view->shownTexts().contains("On 127.0.0.2, accept the request with the TV remote."));
        QVERIFY(m_view->shownTexts().contains("Waiting for the TV…"));
        picture("accept-on-tv");
        // The approval is given once the session is being waited on, as a TV's answer comes after
        // its request.
        QTRY_VERIFY(m_fakes->lgSessions[0]->isAwaited());
        m_fakes->lgSessions[0]->allow({"KEY1", std::nullopt, 3000});
        QTRY_COMPARE(m_chosen, 1);
        QCOMPARE(m_store->selected()->host, lgHost);
    }

    void aRefusalOnTheTVIsAProblem() {
        startPairing(lgHost, Method::acceptOnTV);
        QTRY_VERIFY(m_fakes->lgSessions[0]->isAwaited());
        m_fakes->lgSessions[0]->refuse(FakeDriverProbes::failure(LGWebOSError::notPaired));
        QTRY_VERIFY(!m_store->pendingPairing());
        QVERIFY(m_view->shownTexts().contains(errorMessage(LGWebOSError::notPaired)));
        picture("pairing-problem");
        QCOMPARE(m_chosen, 0);
    }

    void cancellingTheApprovalOfTheChosenTVChoosesIt() {
        // Cancelled with no problem while the TV at that address is the chosen one.
        m_store->selectTV(TVRecord(TVDriverKind::lgWebOS).host(lgHost));
        startPairing(lgHost, Method::acceptOnTV);
        // The TV selected beforehand is still there after cancelling, so the view reports it. In
        // the refusal above nothing was selected, and the count stays 0.
        m_view->acceptCancelButton()->click();
        QTRY_COMPARE(m_chosen, 1);
    }

    void oneOperationAtATime() {
        m_fakes->probes.roku[rokuHost] = RokuECP::DeviceInfo{"Bedroom", "3930X", "Roku", "1", true};
        // Holds the probe open, so the busy state lasts until the test ends it.
        m_fakes->probes.hold(true);
        m_discovery->find({}, {Device{"Bedroom", rokuHost, std::nullopt, std::nullopt}});
        // With an address in the field, busy is the one reason left for the disabled button below;
        // an empty field would disable it as well.
        typeInto(m_view->addressField(), rokuHost);
        m_view->rows()[0].choose->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_fakes->probes.waiting(), 1, identifying);
        QVERIFY(!m_view->rows()[0].choose->isEnabled());
        QVERIFY(!m_view->useAddressButton()->isEnabled());
        // A second choice, by the row, the field or the action, does nothing while busy.
        m_view->choose(rokuHost, std::nullopt);
        QTest::keyClick(m_view->addressField(), Qt::Key_Return);
        // Still the one probe of the first click: neither the direct call nor Return has started
        // another.
        QCOMPARE(m_fakes->probes.calls.size(), 1);
        // The search is never held up.
        QVERIFY(m_view->searchButton()->isEnabled());
        picture("busy");
        // Holding ends first, so that probes after this pass straight through; release() then lets
        // the waiting one finish.
        m_fakes->probes.hold(false);
        m_fakes->probes.release();
        QTRY_COMPARE(m_chosen, 1);
        QVERIFY(m_view->useAddressButton()->isEnabled());
    }

    void aChoiceThatFailsSaysWhy() {
        m_fakes->probes.roku[upnpHost] = FakeDriverProbes::failure(LGWebOSError::noResponse);
        typeInto(m_view->addressField(), upnpHost);
        m_view->useAddressButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!m_view->isBusy(), identifying);
        // Just the opening is compared, since the reason for the failure follows it. The address
        // stays in the field to be corrected or tried again.
        QVERIFY(m_view->message().startsWith("This device didn't answer as a TV: "));
        QCOMPARE(m_view->addressField()->text(), upnpHost);
        QCOMPARE(m_chosen, 0);
        picture("failure");
    }

    void anEmptyAddressIsNoChoice() {
        QVERIFY(!m_view->useAddressButton()->isEnabled());
        // Return doesn't go through the disabled button, so the empty field has to be refused on
        // this way too.
        QTest::keyClick(m_view->addressField(), Qt::Key_Return);
        QVERIFY(!m_view->isBusy());
        QVERIFY(m_fakes->probes.calls.isEmpty());
    }

    void theRowsAndTheSearch() {
        // The one start comes from the view that init() has shown.
        QCOMPARE(m_discovery->starts, 1);
        QCOMPARE(m_view->searchButton()->text(), QString("Stop Search"));
        QVERIFY(m_view->shownTexts().contains("Searching…"));
        picture("searching");
        m_store->selectTV(TVRecord().host("127.0.0.9"));
        // Devices of the first list come before those of the second. The one without an address
        // shows "resolving…" and has no button, as there is nothing to connect to yet; the
        // checkmark goes to the row whose address is that of the selected TV.
        m_discovery->find({Device{"Living Room", std::nullopt, "Living Room", "_airplay._tcp"}},
                          {Device{"[TV] Samsung Q60", "127.0.0.9", std::nullopt, std::nullopt},
                           Device{"Sony BRAVIA", "127.0.0.10", std::nullopt, std::nullopt}});
        const QList<TVChooserView::Row> rows = m_view->rows();
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0].name, QString("Living Room"));
        QCOMPARE(rows[0].host, QString("resolving…"));
        QVERIFY(!rows[0].choose);
        QVERIFY(!rows[0].isChecked);
        QCOMPARE(rows[1].host, QString("127.0.0.9"));
        QVERIFY(rows[1].isChecked);
        QVERIFY(rows[1].choose);
        QVERIFY(!rows[2].isChecked);
        QVERIFY(!m_view->shownTexts().contains("Searching…"));
        m_discovery->reportProblem(TVDiscovery::noBonjourDaemonProblem);
        QVERIFY(m_view->shownTexts().contains(TVDiscovery::noBonjourDaemonProblem));
        picture("devices");
        m_view->searchButton()->click();
        QCOMPARE(m_discovery->stops, 1);
        QCOMPARE(m_view->searchButton()->text(), QString("Search for TVs"));
        QCOMPARE(m_view->rows().size(), 3); // the list stays
        m_view->searchButton()->click();
        QCOMPARE(m_discovery->starts, 2);
        // Leaving the view always stops the search.
        m_view->hide();
        QCOMPARE(m_discovery->stops, 2);
    }

    void noSearchUntilAsked() {
        // This view has a discovery of its own, so the start made by the view from init() isn't
        // counted here.
        makeView(false);
        QCOMPARE(m_discovery->starts, 0);
        QCOMPARE(m_view->searchButton()->text(), QString("Search for TVs"));
        m_view->searchButton()->click();
        QCOMPARE(m_discovery->starts, 1);
    }

    // A code has six characters as a reader counts them, not six code units. "1A2B3" with an
    // accented e is 5 + 2 = 7 units and with a flag 5 + 4 = 9, yet both have six characters and
    // are complete.
    void theCodeRule_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("complete");
        QTest::newRow("five") << "1A2B3" << false;
        QTest::newRow("six") << "1A2B3C" << true;
        QTest::newRow("seven") << "1A2B3C4" << false;
        QTest::newRow("six with a combining accent (seven code units)") << "1A2B3e\u0301" << true;
        QTest::newRow("six with a flag (two code points)") << "1A2B3\U0001F1E9\U0001F1EA" << true;
        QTest::newRow("empty") << "" << false;
    }
    void theCodeRule() {
        QFETCH(QString, code);
        QFETCH(bool, complete);
        QCOMPARE(TVChooserView::isCompleteCode(code), complete);
    }
};

QTEST_MAIN(TestTVChooserView)
#include "tst_TVChooserView.moc"
