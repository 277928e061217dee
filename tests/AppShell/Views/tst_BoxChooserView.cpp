// The box chooser on the real box store with pairing sessions the test scripts and a discovery
// that finds what the test gives it: what it shows while searching, for devices still resolving,
// for a typed address, the code section and its six characters, the failures of the store and of
// the discovery, "Cancel" while connecting, the code field taking the keyboard, and the pairing
// ended with the view.

#include "AppShell/Views/Kit/TVButtonStyle.h"
#include "AppShell/Views/Kit/TVTextField.h"
#include "AppShell/Views/Settings/BoxChooserView.h"
#include "Platform/UserDefaults.h"
#include "TVKit/AndroidTV/AndroidTVError.h"
#include "support/FakePairingSessions.h"
#include "support/FakeTVDiscovery.h"
#include "support/LogCapture.h"
#include "support/PrivateXServer.h"

#include <QApplication>
#include <QCoroSignal>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

using namespace halvorane;
using namespace halvorane::test;
using Device = TVDiscovery::Device;

namespace {

const QString searching = QStringLiteral("Searching for Android TV devices…");

// A pairing whose start waits until the test lets it go on.
class HeldPairing : public FakeAndroidTVPairing {
    Q_OBJECT
public:
    using FakeAndroidTVPairing::FakeAndroidTVPairing;

    bool started = false;
    void release() { emit released(); }
    QCoro::Task<> start(QString clientName) override {
        started = true;
        co_await qCoro(this, &HeldPairing::released);
        co_await FakeAndroidTVPairing::start(clientName);
    }

signals:
    void released();
};

// The chooser in a window of its own, on a store in a temporary folder.
struct Chooser {
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath("settings.conf")};
    BoxStore store{defaults};
    QStringList hosts; // of every pairing session made
    std::shared_ptr<FakeAndroidTVPairing> session;
    bool holdsStart = false;
    std::shared_ptr<Error> startFailure;
    FakeTVDiscovery *discovery = nullptr;
    int dones = 0;
    std::unique_ptr<BoxChooserView> view;

    Chooser() {
        store.setPairingFactory([this](const QString &host) -> std::shared_ptr<AndroidTVPairing> {
            hosts << host;
            session = holdsStart ? std::make_shared<HeldPairing>(host) : std::make_shared<FakeAndroidTVPairing>(host);
            session->startFailure = startFailure;
            return session;
        });
        view = std::make_unique<BoxChooserView>(
            store, [this] { ++dones; },
            [this] {
                auto made = std::make_unique<FakeTVDiscovery>();
                discovery = made.get();
                return made;
            });
        view->resize(420, 300);
        view->show();
    }
    QStringList shown() const { return view->shownLines(); }
    void type(QLineEdit *field, const QString &text) {
        field->clear();
        QTest::keyClicks(field, text);
    }
    void pressReturn(QLineEdit *field) { QTest::keyClick(field, Qt::Key_Return); }
    // A pairing started with the typed address, the code section then shown.
    void startWithAddress(const QString &address = QStringLiteral("127.0.0.9")) {
        type(view->addressField(), address);
        view->useAddressButton()->click();
        QTRY_VERIFY(!view->isBusy());
    }
};

} // namespace

class TestBoxChooserView : public QObject {
    Q_OBJECT
    LogCapture m_log;

private slots:
    void init() { m_log.clear(); }

    // Nothing found: the search line stays with the address row, whose button needs an address.
    void withNothingFoundTheAddressRowIsOffered() {
        Chooser chooser;
        QCOMPARE(chooser.discovery->starts, 1);
        QCOMPARE(chooser.shown(), QStringList{searching});
        QVERIFY(chooser.view->addressField()->isVisible());
        QVERIFY(!chooser.view->useAddressButton()->isEnabled());
        chooser.pressReturn(chooser.view->addressField());
        QVERIFY(!chooser.view->isBusy());
        QVERIFY(chooser.hosts.isEmpty());
        QVERIFY(chooser.view->cancelButton()->isEnabled());
    }

    // Found boxes replace the search line; one still resolving has no "Pair".
    void aResolvingBoxHasNoPairButton() {
        Chooser chooser;
        chooser.discovery->find({Device{"Stick", std::nullopt, "Stick", TVDiscovery::androidTVRemoteType},
                                 Device{"Shield", "127.0.0.7", "Shield", TVDiscovery::androidTVRemoteType}});
        QCOMPARE(chooser.shown(), (QStringList{"Stick", "resolving…", "Shield", "127.0.0.7"}));
        QVERIFY(!chooser.view->pairButton("Stick"));
        QVERIFY(chooser.view->pairButton("Shield"));
        chooser.view->pairButton("Shield")->click();
        QTRY_COMPARE(chooser.store.pairingName(), QString("Shield"));
        QCOMPARE(chooser.hosts, QStringList{"127.0.0.7"});
        QCOMPARE(chooser.shown(), QStringList{"Type the code shown on the TV that Shield is connected to."});
    }

    // The typed address is both the name and the host, by the button and by Return alike.
    void aTypedAddressStartsAPairingNamedByIt() {
        Chooser chooser;
        chooser.type(chooser.view->addressField(), "127.0.0.9");
        QVERIFY(chooser.view->useAddressButton()->isEnabled());
        chooser.pressReturn(chooser.view->addressField());
        QTRY_COMPARE(chooser.store.pairingName(), QString("127.0.0.9"));
        QCOMPARE(chooser.hosts, QStringList{"127.0.0.9"});
        QVERIFY(chooser.view->codeField()->isVisible());
        QVERIFY(!chooser.view->addressField()->isVisible());
    }

    // The code field takes the keyboard from the address field when it appears: what the user
    // types next is the code, not more of the address.
    void theCodeFieldTakesTheKeyboard() {
        Chooser chooser;
        chooser.view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(chooser.view.get()));
        chooser.view->addressField()->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(chooser.view->addressField()));
        QTest::keyClicks(QApplication::focusWidget(), "127.0.0.9");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(chooser.store.pairingName());
        QTRY_VERIFY(!chooser.view->isBusy());
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(chooser.view->codeField()));
        QTest::keyClicks(QApplication::focusWidget(), chooser.session->rightCode);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_COMPARE(chooser.dones, 1);
        QCOMPARE(chooser.view->addressField()->text(), QString("127.0.0.9"));
        QCOMPARE(chooser.session->codes, QStringList{chooser.session->rightCode});
    }

    void theCodeHasSixCharacters_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("complete");
        QTest::newRow("five") << "1A2B3" << false;
        QTest::newRow("six") << "1A2B3C" << true;
        QTest::newRow("seven") << "1A2B3C4" << false;
        // Six characters as the user sees them, seven code points.
        QTest::newRow("a combining accent") << QString("1A2B3e\u0301") << true;
    }

    // "Pair" and Return send only a code of six characters.
    void theCodeHasSixCharacters() {
        QFETCH(QString, code);
        QFETCH(bool, complete);
        QCOMPARE(BoxChooserView::isCompleteCode(code), complete);
        Chooser chooser;
        chooser.startWithAddress();
        chooser.view->codeField()->setText(code);
        QCOMPARE(chooser.view->pairCodeButton()->isEnabled(), complete);
        chooser.pressReturn(chooser.view->codeField());
        QTRY_VERIFY(!chooser.view->isBusy());
        QCOMPARE(chooser.session->codes, complete ? QStringList{code} : QStringList{});
    }

    // A wrong code keeps the code section and the code, with the store's text in red; the right
    // one keeps the box and ends the chooser.
    void aWrongCodeCanBeTypedAgain() {
        Chooser chooser;
        chooser.startWithAddress();
        chooser.type(chooser.view->codeField(), "000000");
        chooser.view->pairCodeButton()->click();
        QTRY_VERIFY(!chooser.view->isBusy());
        const QString wrong = errorMessage(AndroidTVError::wrongCode);
        QCOMPARE(chooser.view->message(), wrong);
        QVERIFY(chooser.shown().contains(wrong));
        QCOMPARE(chooser.view->codeField()->text(), QString("000000"));
        QCOMPARE(chooser.dones, 0);

        chooser.type(chooser.view->codeField(), chooser.session->rightCode);
        chooser.pressReturn(chooser.view->codeField());
        QTRY_COMPARE(chooser.dones, 1);
        QVERIFY(chooser.store.selected());
        QCOMPARE(chooser.store.selected()->name, QString("127.0.0.9"));
        QCOMPARE(chooser.store.selected()->fingerprint, chooser.session->fingerprint);
    }

    // A box that does not answer: its text in red under the choosing part, which stays.
    void aFailedStartIsShownUnderTheChoosingPart() {
        Chooser chooser;
        chooser.startFailure = std::make_shared<TypedError<AndroidTVError>>(AndroidTVError::noResponse);
        chooser.startWithAddress();
        QCOMPARE(chooser.store.pairingName(), std::nullopt);
        QCOMPARE(chooser.shown(), (QStringList{searching, "The TV didn't answer."}));
        QVERIFY(chooser.view->addressField()->isVisible());
    }

    // The store's problem comes before the discovery's; a box that closes its pairing window
    // brings back the choosing part with the store's reason.
    void problemsAreShownAboveTheList() {
        Chooser chooser;
        const QString network = "Can't search the local network.";
        chooser.discovery->reportProblem(network);
        QCOMPARE(chooser.shown(), (QStringList{network, searching}));
        chooser.startWithAddress();
        static_cast<FakeAndroidTVPairing *>(chooser.session.get())->closeByTV();
        const QString closed = errorMessage(AndroidTVError::pairingClosed);
        QTRY_COMPARE(chooser.store.pairingProblem(), closed);
        QCOMPARE(chooser.shown(), (QStringList{closed, searching}));
    }

    // "Cancel" while connecting ends the chooser at once; the pairing never begins.
    void cancelWhileConnectingEndsAtOnce() {
        Chooser chooser;
        chooser.holdsStart = true;
        chooser.type(chooser.view->addressField(), "127.0.0.9");
        chooser.view->useAddressButton()->click();
        QTRY_VERIFY(chooser.session && static_cast<HeldPairing *>(chooser.session.get())->started);
        QVERIFY(chooser.view->isBusy());
        QVERIFY(chooser.shown().contains("Connecting…"));
        QVERIFY(!chooser.view->useAddressButton()->isEnabled());
        QVERIFY(chooser.view->cancelButton()->isEnabled());
        chooser.view->cancelButton()->click();
        QCOMPARE(chooser.dones, 1);
        static_cast<HeldPairing *>(chooser.session.get())->release();
        QTRY_VERIFY(!chooser.view->isBusy());
        QCOMPARE(chooser.store.pairingName(), QString("127.0.0.9"));
        // The settings window then lets the chooser go, which ends the pairing left half-way.
        chooser.view.reset();
        QCOMPARE(chooser.store.pairingName(), std::nullopt);
    }

    // Hiding the view stops the search and ends a pairing under way.
    void hidingTheViewEndsThePairing() {
        Chooser chooser;
        chooser.startWithAddress();
        QVERIFY(chooser.store.pairingName());
        chooser.view->hide();
        QCOMPARE(chooser.discovery->stops, 1);
        QCOMPARE(chooser.store.pairingName(), std::nullopt);
        chooser.view->show();
        QCOMPARE(chooser.discovery->starts, 2);
        QVERIFY(chooser.view->addressField()->isVisible());
    }
};

// Keys are typed into the fields: not on the shared server.
HALVORANE_TEST_MAIN_ON_PRIVATE_X_SERVER(TestBoxChooserView)
#include "tst_BoxChooserView.moc"
