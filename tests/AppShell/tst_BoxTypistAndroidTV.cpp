/*
 * Runs the typist over real Android TV remote sessions against a fake TV, and checks what reaches
 * the TV's text field and how failures are shown. The client's certificate is made once and listed
 * as paired on a new fake TV before each test; a test that needs an unpaired client clears that
 * list. Typing travels from the typist through a session to the fake TV, which keeps the edits and
 * keys it received for comparison. The last test takes its typist from the app's services instead,
 * with the target read from the box store.
 */
#include "AppShell/AppServices.h"
#include "AppShell/BoxTypist.h"
#include "Platform/Keychain.h"
#include "TVKit/AndroidTV/AndroidTVRemote.h"
#include "TVKit/AndroidTV/ClientIdentity.h"
#include "TVKit/TVTrustDelegate.h"
#include "support/FakeAndroidTV.h"
#include "support/FakeServices.h"
#include "support/LogCapture.h"
#include "support/MemoryKeychain.h"
#include "support/PrivateNetwork.h"
#include "support/RecordingNotices.h"

#include <QtTest>

using namespace halvorane;
using namespace std::chrono_literals;
using test::FakeAndroidTV;

namespace {

// Designated initializers have to follow the order in which the fields are declared, so keep this
// order when changing a value.
const AndroidTVRemote::Timeouts shortTimeouts{
    .open = 2000ms, .handshake = 1000ms, .silence = 16000ms, .textWait = 300ms, .echoWait = 1000ms, .echoPoll = 5ms};

QString statusOf(const BoxTypist &typist) { return typist.status().value_or("none"); }

} // namespace

// The typists on the real Android TV remote session, against the fake TV's remote port (6466) in a
// network namespace of the test's own.
class TestBoxTypistAndroidTV : public QObject {
    Q_OBJECT
    test::LogCapture m_log;
    test::MemoryKeychain m_keychain;
    test::TestCertificate m_tvCertificate;
    QString m_client;
    std::unique_ptr<FakeAndroidTV> m_tv;
    // The typist holds a reference to these notices, so they are declared before it and outlive
    // it.
    std::unique_ptr<test::RecordingNotices> m_notices;
    std::unique_ptr<BoxTypist> m_typist;

    // A typist for the fake TV named "Shield", with a new session at every start.
    void makeTypist() {
        m_typist = std::make_unique<BoxTypist>(
            [this]() -> std::optional<BoxTypist::Target> {
                // The fingerprint is read from m_tv each time a target is asked for, so the fake
                // TV has to exist for as long as the typist does.
                auto remote = AndroidTVRemote::make("127.0.0.1", m_tv->fingerprint(), "Halvorane", true);
                remote->setTimeouts(shortTimeouts);
                // The fake TV has no second address, so relocation answers false and a failed
                // begin stays failed.
                return BoxTypist::Target{"Shield", remote, []() -> QCoro::Task<bool> { co_return false; }};
            },
            *m_notices);
    }
    void waitUntilDone() const { QTRY_VERIFY(!m_typist->isBusy()); }

private slots:
    void initTestCase() {
        REQUIRE_PRIVATE_NETWORK();
        // Has to come before obtainClientIdentity(), so that what it reads or stores through the
        // shared keychain stays in memory.
        Keychain::setShared(&m_keychain);
        m_client = certificateFingerprint(obtainClientIdentity().certificate);
        m_tvCertificate = test::TestCertificate::make("android tv");
        QVERIFY(!m_tvCertificate.certificate.isNull());
    }

    void init() {
        m_tv = std::make_unique<FakeAndroidTV>(m_tvCertificate);
        // Pairs the client in advance by its certificate's fingerprint; without this the TV would
        // treat the computer as unknown.
        m_tv->pairedClients.insert(m_client);
        QVERIFY(m_tv->isListening());
        m_notices = std::make_unique<test::RecordingNotices>();
        makeTypist();
        m_log.clear();
    }

    void cleanup() {
        // The typist goes first, since its callback reads m_tv.
        m_typist.reset();
        m_tv.reset();
    }

    // Only the new characters go out; a backspace takes a combined emoji as one character.
    void textArrivesAndABackspaceTakesAWholeEmoji() {
        m_tv->textField = BoxField{"", 0, 0, 4};
        m_typist->startTyping();
        QCOMPARE(statusOf(*m_typist), QString("Connecting to Shield…"));
        QTRY_COMPARE(statusOf(*m_typist), QString("Typing into the text box on Shield."));
        // Two code points, the thumb and its skin tone, and each takes a surrogate pair: four
        // UTF-16 units for one visible character.
        const QString thumb = QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"); // 👍🏽
        m_typist->typeText("a");
        m_typist->typeText(thumb);
        m_typist->deleteBackward();
        m_typist->submitText();
        waitUntilDone();
        QCOMPARE(m_tv->textField->value, QString("a"));
        // The two inserts and the delete are edits; submitting arrives as a key instead and is
        // checked below.
        QCOMPARE(m_tv->edits.size(), 3);
        QCOMPARE(m_tv->edits[1].text, thumb);
        // The "a" fills 0 to 1 and the emoji 1 to 5, so the one backspace has to remove that whole
        // range. Taking a single unit or code point would leave half an emoji behind.
        QCOMPARE(m_tv->edits[2].start, 1);
        QCOMPARE(m_tv->edits[2].end, 5);
        QCOMPARE(m_tv->keys, QList<int>{AndroidTVMessages::enterKey});
        m_typist->stopTyping();
        QCOMPARE(statusOf(*m_typist), QString("none"));
        // The link closes some time after the status is cleared, so this waits for it.
        QTRY_COMPARE(m_tv->openRemoteLinks(), 0);
        QVERIFY(m_notices->shown.isEmpty());
    }

    void withNoTextBoxOpenTheStatusSaysSo() {
        m_tv->textField.reset();
        m_typist->startTyping();
        waitUntilDone();
        QCOMPARE(statusOf(*m_typist), QString("Shield has no text box open."));
        m_typist->typeText("a");
        waitUntilDone();
        // The keystroke is accepted without a text box, but no edit reaches the TV.
        QVERIFY(m_tv->edits.isEmpty());
    }

    // A TV that no longer knows this computer: the run breaks once, its failure is shown once.
    void aTVThatForgotThisComputerIsShownOnce() {
        // Undoes the pairing made in init(), so that the session is refused when the typist
        // starts.
        m_tv->pairedClients.clear();
        m_tv->textField = BoxField{"", 0, 0, 1};
        m_typist->startTyping();
        m_typist->typeText("a");
        waitUntilDone();
        QCOMPARE(statusOf(*m_typist), QString("Shield isn't answering."));
        QCOMPARE(m_log.messages("network").filter("Typing on the Android device failed: ").size(), 1);
        m_typist->stopTyping();
        m_typist->showTypingFailure();
        m_typist->showTypingFailure();
        waitUntilDone();
        QCOMPARE(m_notices->shown, (QList<test::RecordingNotices::Notice>{
                                       {"Your text didn't arrive",
                                        "Shield doesn't recognize this computer. Add it again in Settings."}}));
        QVERIFY(m_tv->edits.isEmpty());
    }

    // The graph's box typist types into the box the box store keeps, over the store's session.
    void theGraphsBoxTypistTypesIntoTheStoredBox() {
        test::FakeServices f;
        // Saved before typing starts, as the typist's target comes from the store.
        f.services->boxStore().save(BoxStore::Box{"Shield", "127.0.0.1", m_tv->fingerprint(), std::nullopt});
        m_tv->textField = BoxField{"", 0, 0, 1};
        BoxTypist *box = f.services->remoteMode().typists().at(1);
        // The other typist has no target, since no TV was selected in these services; the text can
        // only arrive through the box typist.
        QVERIFY(!f.services->remoteMode().typists().at(0)->target());
        box->startTyping();
        QTRY_COMPARE(statusOf(*box), QString("Typing into the text box on Shield."));
        box->typeText("hi");
        QTRY_COMPARE(m_tv->textField->value, QString("hi"));
        box->stopTyping();
        // The services go out of scope at the end of the test, so the disconnect has to finish
        // first.
        QTRY_VERIFY(!box->isBusy());
    }
};

QTEST_GUILESS_MAIN(TestBoxTypistAndroidTV)
#include "tst_BoxTypistAndroidTV.moc"
