/*
 * Sends keys through a SonyBraviaRemote to a fake TV on loopback and checks which calls arrive,
 * which error a failed key ends in and what the log says. Before each test, init() stores the
 * secret under the TV's id and then makes the remote; a test that needs a code list puts another
 * remote in its place. The tests then read what the fake recorded, such as irccCodes, methods()
 * and activeApp. Time comes from a manual clock, so ten quiet minutes pass without a real wait.
 */
#include "Platform/Keychain.h"
#include "Platform/URLError.h"
#include "TVKit/Sony/SonyBraviaRemote.h"
#include "TVKit/Sony/SonyError.h"
#include "TVKit/TVSecrets.h"
#include "support/Await.h"
#include "support/FakeSonyTV.h"
#include "support/LogCapture.h"
#include "support/ManualClock.h"
#include "support/MemoryKeychain.h"
#include "support/PrivateNetwork.h"

#include <QtTest>

using namespace halvorane;
using namespace std::chrono_literals;
using test::FakeHTTPServer;
using test::FakeSonyTV;

namespace {

const QString host = "127.0.0.1";
const QString udn = "sony:E5E31A9F6C1C";
using Applications = QList<QPair<QString, QString>>;

// Runs the task to its end. A success gives the fixed text "(no error)", so one comparison can
// cover both outcomes, as apps() does.
QString errorText(QCoro::Task<bool> task) {
    const auto failure = test::failureOf(std::move(task));
    return failure ? failure->message() : QString("(no error)");
}

} // namespace

class TestSonyBraviaRemote : public QObject {
    Q_OBJECT
    test::MemoryKeychain keychain;
    test::LogCapture log;
    test::ManualClock clock;
    std::unique_ptr<FakeSonyTV> tv;
    // Declared last, so it is destroyed before the TV and the clock even if cleanup() didn't run.
    std::unique_ptr<SonyBraviaRemote> remote;

    // Replaces the current remote but keeps the TV, the clock and the stored secret. With
    // std::nullopt the remote has no code list from the TV and falls back on its built-in codes.
    void makeRemote(std::optional<SonyBraviaRemote::Codes> codes) {
        remote = std::make_unique<SonyBraviaRemote>(host, udn, SonyBravia::Link{host, std::nullopt}, codes, clock);
    }
    // True when the task ends without an error. The bool inside the result isn't looked at, and
    // the error is lost: use errorText() or failureOf() where it matters.
    bool send(const TVRemoteKey &key) { return test::resultOf(remote->sendRemoteKey(key)).has_value(); }

private slots:
    // Has to happen before the first init(), which already saves a secret.
    void initTestCase() { Keychain::setShared(&keychain); }
    void cleanupTestCase() { Keychain::setShared(nullptr); }

    void init() {
        REQUIRE_PRIVATE_NETWORK();
        log.clear();
        QVERIFY(saveTVSecret("0000", udn));
        tv = std::make_unique<FakeSonyTV>(host);
        QVERIFY(tv->isListening());
        makeRemote(std::nullopt);
        // The second clear drops whatever saving the secret and making the remote have logged, so
        // tests can compare the whole "network" list from zero.
        log.clear();
    }
    void cleanup() {
        // The remote goes first, while the TV it talks to still exists.
        remote.reset();
        tv.reset();
    }

    // An empty code marks a key that has no built-in one. Sending it still succeeds, but nothing
    // reaches the TV.
    void builtInCodesWithoutAList_data() {
        QTest::addColumn<TVRemoteKey>("key");
        QTest::addColumn<QString>("code");
        QTest::newRow("up") << TVRemoteKey(TVRemoteKey::Plain::up) << "AAAAAQAAAAEAAAB0Aw==";
        QTest::newRow("ok") << TVRemoteKey(TVRemoteKey::Plain::ok) << "AAAAAQAAAAEAAABlAw==";
        QTest::newRow("back") << TVRemoteKey(TVRemoteKey::Plain::back) << "AAAAAgAAAJcAAAAjAw==";
        QTest::newRow("info") << TVRemoteKey(TVRemoteKey::Plain::info) << "AAAAAQAAAAEAAAA6Aw==";
        QTest::newRow("menu") << TVRemoteKey(TVRemoteKey::Plain::menu) << "AAAAAgAAAJcAAAA2Aw==";
        QTest::newRow("red") << TVRemoteKey(TVRemoteKey::Plain::red) << "";
        QTest::newRow("guide") << TVRemoteKey(TVRemoteKey::Plain::guide) << "";
        QTest::newRow("play") << TVRemoteKey(TVRemoteKey::Plain::play) << "";
        QTest::newRow("digit") << TVRemoteKey::digit(5) << "";
    }
    void builtInCodesWithoutAList() {
        QFETCH(TVRemoteKey, key);
        QFETCH(QString, code);
        QVERIFY(send(key));
        // The first key is preceded by a wake-up, which is an IRCC call with an empty code: "up"
        // gives two entries, the wake-up and its code. A key without a code doesn't even cause the
        // wake-up.
        const QStringList expected = code.isEmpty() ? QStringList() : QStringList{"", code};
        QCOMPARE(tv->irccCodes, expected);
        // Two calls but one log line, because the wake-up isn't logged.
        QCOMPARE(log.messages("network").size(), code.isEmpty() ? 0 : 1);
    }

    void theTVsListComesFirst() {
        // "Up" also has a built-in code, so "TV-UP" in the result shows that the list wins. Digit
        // 5 has none and works here through "Num5"; back is looked up as "Return".
        makeRemote(SonyBraviaRemote::Codes{{"Num5", "N5"}, {"Up", "TV-UP"}, {"Return", "RET"}});
        QVERIFY(send(TVRemoteKey::digit(5)));
        QVERIFY(send(TVRemoteKey::Plain::up));
        QVERIFY(send(TVRemoteKey::Plain::back));
        // One wake-up serves all three keys, since the clock doesn't move between them.
        QCOMPARE(tv->irccCodes, (QStringList{"", "N5", "TV-UP", "RET"}));
        QCOMPARE(log.messages("network"),
                 (QStringList{"Sony remote: KEY_5 sent", "Sony remote: KEY_UP sent", "Sony remote: KEY_RETURN sent"}));
        QCOMPARE(tv->calls().first().psk, std::optional<QByteArray>("0000"));
    }

    void theIRCCServiceIsWokenAfterQuiet() {
        QVERIFY(send(TVRemoteKey::Plain::up));
        QCOMPARE(tv->irccCodes.size(), 2);
        clock.advance(10s);
        QVERIFY(send(TVRemoteKey::Plain::up));
        QCOMPARE(tv->irccCodes.size(), 3);
        // This key comes 610 s after the wake-up but 600 s after the last key, and it adds one
        // code, not two. So the quiet time counts from the last key sent.
        clock.advance(600s); // exactly the limit: still awake
        QVERIFY(send(TVRemoteKey::Plain::up));
        QCOMPARE(tv->irccCodes.size(), 4);
        // One second over the limit: a wake-up and the code are added, 4 + 2 = 6, and the wake-up
        // is the entry at index 4.
        clock.advance(601s);
        QVERIFY(send(TVRemoteKey::Plain::up));
        QCOMPARE(tv->irccCodes.size(), 6);
        QCOMPARE(tv->irccCodes.at(4), "");
    }

    // The remote went away while the TV woke up or answered a call: the operation ends there,
    // cancelled, and nothing of it counts as sent.
    void aRemoteDroppedWhileItWaitsSendsNothingMore_data() {
        QTest::addColumn<TVRemoteKey>("key");
        QTest::newRow("wake-up before a code") << TVRemoteKey(TVRemoteKey::Plain::up);
        QTest::newRow("app") << TVRemoteKey::app(TVApp::youTube);
        QTest::newRow("next input") << TVRemoteKey(TVRemoteKey::Plain::nextInput);
        QTest::newRow("text") << TVRemoteKey::text("a");
    }
    void aRemoteDroppedWhileItWaitsSendsNothingMore() {
        QFETCH(TVRemoteKey, key);
        // Destroys the remote while its first request is still unanswered. A further request would
        // find the pointer empty, and reset() does nothing then.
        connect(tv->http(), &FakeHTTPServer::requestReceived, this, [this] { remote.reset(); });
        const auto failure = test::failureOf<URLFailure>(remote->sendRemoteKey(key));
        QVERIFY(failure);
        QCOMPARE(failure->kind(), URLError::cancelled);
        QCOMPARE(tv->http()->requests().size(), 1);
        // For "up" the one request is the wake-up with its empty code. The other rows send no code
        // at all, and value(0) on an empty list is an empty string, so the check holds for them
        // too.
        QVERIFY(tv->irccCodes.size() <= 1 && tv->irccCodes.value(0).isEmpty());
        QVERIFY(tv->activeApp.isEmpty());
        QVERIFY(log.messages("network").isEmpty());
    }

    // A code whose answer comes after its remote went away is not counted as sent either.
    void aRemoteDroppedWhileItsCodeIsOnTheWayLogsNothing() {
        // Wakes the service first, so that the next key makes a single request and the drop hits
        // the code itself, not a wake-up.
        QVERIFY(send(TVRemoteKey::Plain::up));
        log.clear();
        connect(tv->http(), &FakeHTTPServer::requestReceived, this, [this] { remote.reset(); });
        const auto failure = test::failureOf<URLFailure>(remote->sendRemoteKey(TVRemoteKey::Plain::down));
        QVERIFY(failure);
        QCOMPARE(failure->kind(), URLError::cancelled);
        // Two from the first key and one for "down": the code did arrive, yet the operation ends
        // as cancelled.
        QCOMPARE(tv->irccCodes.size(), 3);
        QVERIFY(log.messages("network").isEmpty());
    }

    void aRefusedWakeUpStillSendsTheKey() {
        QVERIFY(saveTVSecret("9999", udn));
        log.clear();
        QCOMPARE(errorText(remote->sendRemoteKey(TVRemoteKey::Plain::up)), errorMessage(SonyError::keyRefused));
        // The wake-up and the key are both sent and both refused; a refusal of the first doesn't
        // end the operation.
        QCOMPARE(tv->methods(), (QStringList{"IRCC", "IRCC"}));
        QVERIFY(log.messages("network").isEmpty());
        // No code went through, so the next key wakes the service again.
        QVERIFY(saveTVSecret("0000", udn));
        QVERIFY(send(TVRemoteKey::Plain::up));
        // 2 + 2 calls. If the refused wake-up had counted, the second key would have made one call
        // and the total would be 3.
        QCOMPARE(tv->methods().size(), 4);
    }

    void aSilentWakeUpSendsNoKey() {
        tv->http()->setHandler([](const FakeHTTPServer::Request &) { return FakeHTTPServer::Reply::silence(); });
        QCOMPARE(errorText(remote->sendRemoteKey(TVRemoteKey::Plain::up)), errorMessage(URLError::timedOut));
        // The one request is the wake-up. Unlike a refusal, a time-out ends the operation before
        // the key is sent.
        QCOMPARE(tv->http()->requests().size(), 1);
    }

    void apps_data() {
        QTest::addColumn<Applications>("applications");
        QTest::addColumn<TVApp>("app");
        QTest::addColumn<QString>("opened");
        // The order matters: "YouTube Kids" also contains "YouTube" and comes first, so a plain
        // search for a match would open "kids" in the first row.
        const Applications both{{"YouTube Kids", "kids"}, {"YouTube", "yt"}};
        QTest::newRow("the exact title first") << both << TVApp::youTube << "yt";
        QTest::newRow("else one that contains it") << both.mid(0, 1) << TVApp::youTube << "kids";
        QTest::newRow("Amazon Prime Video")
            << Applications{{"Amazon Prime Video", "amazon"}} << TVApp::primeVideo << "amazon";
        QTest::newRow("none") << both << TVApp::netflix << "";
    }
    void apps() {
        QFETCH(Applications, applications);
        QFETCH(TVApp, app);
        QFETCH(QString, opened);
        tv->applications = applications;
        const QString outcome = errorText(remote->sendRemoteKey(TVRemoteKey::app(app)));
        QCOMPARE(tv->activeApp, opened);
        QCOMPARE(outcome, opened.isEmpty() ? errorMessage(SonyError::appNotInstalled) : QString("(no error)"));
    }

    // The choice goes round: port 1 leads to port 3 and port 3 back to port 1. When no input is
    // playing it starts at port 1.
    void nextInput_data() {
        QTest::addColumn<std::optional<QString>>("playing");
        QTest::addColumn<QString>("next");
        QTest::newRow("from HDMI 1") << std::optional<QString>("extInput:hdmi?port=1") << "extInput:hdmi?port=3";
        QTest::newRow("from HDMI 3") << std::optional<QString>("extInput:hdmi?port=3") << "extInput:hdmi?port=1";
        QTest::newRow("from an app") << std::optional<QString>() << "extInput:hdmi?port=1";
    }
    void nextInput() {
        QFETCH(std::optional<QString>, playing);
        QFETCH(QString, next);
        tv->playing = playing;
        QVERIFY(send(TVRemoteKey::Plain::nextInput));
        QCOMPARE(tv->playing, std::optional(next));
        QCOMPARE(log.messages("network"), QStringList{"Sony remote: KEY_HDMI sent"});
    }

    void noInputToSwitchTo() {
        tv->inputs = {};
        // Compares the wording itself, so a changed message has to be changed here too.
        QCOMPARE(errorText(remote->sendRemoteKey(TVRemoteKey::Plain::nextInput)),
                 "There's no other HDMI input to switch to.");
    }

    // The whole text goes in one call, and no typed character reaches the log.
    void text() {
        QVERIFY(send(TVRemoteKey::text("secret")));
        QVERIFY(send(TVRemoteKey::Plain::textEnd));
        QCOMPARE(tv->typedTexts, QStringList{"secret"});
        // textEnd succeeds without a call of its own, so the one method listed belongs to the
        // text.
        QCOMPARE(tv->methods(), QStringList{"setTextForm"});
        QCOMPARE(log.messages("network"), QStringList{"Sony remote: text (6 characters) sent"});
    }

    // The same remote is used throughout, so a secret that is deleted or saved later takes effect
    // without making a new one. Without a secret the call is still made, and the TV refuses it.
    void theKeyIsReadForEveryKey() {
        deleteTVSecret(udn);
        QCOMPARE(errorText(remote->sendRemoteKey(TVRemoteKey::text("a"))), errorMessage(SonyError::keyRefused));
        QCOMPARE(tv->calls().last().psk, std::optional<QByteArray>(""));
        QVERIFY(saveTVSecret("0000", udn));
        QVERIFY(send(TVRemoteKey::text("a")));
    }
};

// Runs the tests in a QCoreApplication, so no display is needed. The .moc include below is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestSonyBraviaRemote)
#include "tst_SonyBraviaRemote.moc"
