/*
 * Tests the Samsung driver against a fake TV with a WebSocket channel and HTTP ports, and with a
 * keychain held in memory. The first key opens the channel with the stored token, if there is one;
 * the TV lets it in or shows a prompt, and the token it grants is stored together with the
 * fingerprint of its certificate. Later keys share that channel until it is idle, while apps and
 * the description go over HTTP. init() erases the stored pairing, so each test starts as an
 * unknown remote unless it saves one, and then compares keychain, commands and log.
 */
#include "Platform/JSONError.h"
#include "Platform/URLError.h"
#include "TVKit/Samsung/SamsungRemote.h"
#include "TVKit/Samsung/SamsungRemoteError.h"
#include "TVKit/TVSecrets.h"
#include "TVKit/TVTrustDelegate.h"
#include "support/Await.h"
#include "support/FakeSamsungTV.h"
#include "support/LogCapture.h"
#include "support/MemoryKeychain.h"
#include "support/PrivateNetwork.h"

#include <QUrlQuery>
#include <QtTest>

using namespace halvorane;
using namespace std::chrono_literals;
using test::FakeSamsungTV;

Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

using SamsungFailure = TypedError<SamsungRemoteError>;
// Pairings are stored under this id, not under the address, so it links the driver, the helpers
// that load and save a pairing, and the deletion in init().
const QString udn = "uuid:samsung";

} // namespace

class TestSamsungRemote : public QObject {
    Q_OBJECT

    test::TestCertificate certificate;
    // A second identity for the same fake, used to play a TV whose certificate no longer matches
    // the stored fingerprint.
    test::TestCertificate otherCertificate;
    // Installed as the shared keychain, so the tests don't read or write the user's own.
    test::MemoryKeychain keychain;
    test::LogCapture log;
    std::unique_ptr<FakeSamsungTV> tv;
    // Declared after the fake and therefore destroyed before it, the same order that cleanup()
    // uses.
    std::unique_ptr<SamsungRemote> remote;

    QString fingerprint() const { return certificateFingerprint(certificate.certificate); }
    // The key went out; the answer is whether the TV granted a new token.
    std::optional<bool> send(TVRemoteKey key) { return test::resultOf(remote->sendRemoteKey(std::move(key))); }
    // Sends the key while the TV shows its prompt, and answers Allow once the channel is open.
    std::optional<bool> sendAllowing(TVRemoteKey key) {
        // Queued, so allow() runs from the event loop after the fake has finished announcing the
        // connection. With the fake as context the link ends when the fake does; until then it
        // answers later prompts too.
        QObject::connect(
            tv.get(), &FakeSamsungTV::connectionOpened, tv.get(), [this] { tv->allow(); }, Qt::QueuedConnection);
        return send(std::move(key));
    }

private slots:
    // The certificates are made once and shared by all tests; the fakes that use them are built
    // anew in init().
    void initTestCase() {
        REQUIRE_PRIVATE_NETWORK();
        Keychain::setShared(&keychain);
        certificate = test::TestCertificate::make("fake Samsung");
        otherCertificate = test::TestCertificate::make("fake Samsung after a reset");
        QVERIFY(!certificate.certificate.isNull() && !otherCertificate.certificate.isNull());
    }
    void init() {
        log.clear();
        // The keychain outlives the single test, so a pairing left by the one before would
        // otherwise let the next key in without a prompt.
        deleteTVSecret("samsung:" + udn);
        tv = std::make_unique<FakeSamsungTV>(certificate);
        QVERIFY(tv->isListening());
        remote = std::make_unique<SamsungRemote>(tv->host(), udn);
        // Short times keep the tests quick. The second value is the idle time after which the
        // driver closes the channel.
        remote->setTimeouts({1000ms, 300ms});
    }
    void cleanup() {
        remote.reset();
        tv.reset();
    }

    // ---- Messages ----

    void channelMessagesAreCompactSortedJSON() {
        // Members come in alphabetical order without blanks, so the bytes can be compared
        // directly. Option is the string "false", not a JSON boolean.
        QCOMPARE(samsungKeyMessage("KEY_UP"), QByteArray("{\"method\":\"ms.remote.control\",\"params\":{\"Cmd\":"
                                                         "\"Click\",\"DataOfCmd\":\"KEY_UP\",\"Option\":\"false\","
                                                         "\"TypeOfRemote\":\"SendRemoteKey\"}}"));
        // Text travels as base64 of its UTF-8 bytes: 68 C3 A9 20 2F for these four characters
        // becomes aMOpIC8=. DataOfCmd then names the encoding instead of a key.
        QCOMPARE(samsungTextMessage("h\u00e9 /"),
                 QByteArray("{\"method\":\"ms.remote.control\",\"params\":{\"Cmd\":\"aMOpIC8=\",\"DataOfCmd\":"
                            "\"base64\",\"TypeOfRemote\":\"SendInputString\"}}"));
        QCOMPARE(samsungTextEndMessage(),
                 QByteArray("{\"method\":\"ms.remote.control\",\"params\":{\"TypeOfRemote\":\"SendInputEnd\"}}"));
    }
    // An empty url column means that no address can be made.
    void theSocketAddressEncodesNameAndToken_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<std::optional<QString>>("token");
        QTest::addColumn<QString>("url");
        // The name parameter is the base64 form of "Halvorane", the name handed over in the test
        // below.
        const QString base = "wss://10.0.0.7:8002/api/v2/channels/samsung.remote.control?name=SGFsdm9yYW5l";
        QTest::newRow("no token") << "10.0.0.7" << std::optional<QString>() << base;
        QTest::newRow("token") << "10.0.0.7" << std::optional<QString>("12345678") << base + "&token=12345678";
        // Unescaped, this token would add a second name parameter and cut the address off at the
        // hash.
        QTest::newRow("hostile token") << "10.0.0.7" << std::optional<QString>("1&name=x#y")
                                       << base + "&token=1%26name%3Dx%23y";
        // A host that brings its own path and query is refused outright, not escaped.
        QTest::newRow("hostile host") << "10.0.0.7/x?" << std::optional<QString>() << QString();
    }
    void theSocketAddressEncodesNameAndToken() {
        QFETCH(QString, host);
        QFETCH(std::optional<QString>, token);
        QFETCH(QString, url);
        const std::optional<QUrl> made = samsungSocketURL(host, "Halvorane", token);
        QCOMPARE(made.has_value(), !url.isEmpty());
        if (made)
            QCOMPARE(made->toString(QUrl::FullyEncoded), url);
    }
    // Broken JSON and well-formed JSON that is no event end in different exception types. A token
    // that isn't a string is milder: the event is kept and the token counts as absent.
    void parseSamsungEventRejectsWhatIsNoEvent() {
        QVERIFY_THROWS_EXCEPTION(TypedError<JSONError>, parseSamsungEvent("not json"));
        QVERIFY_THROWS_EXCEPTION(URLFailure, parseSamsungEvent("[\"ms.channel.connect\"]"));
        QVERIFY_THROWS_EXCEPTION(URLFailure, parseSamsungEvent("{\"event\":7}"));
        QCOMPARE(parseSamsungEvent("{\"event\":\"x\",\"data\":{\"token\":5}}").token, std::nullopt);
    }

    // ---- Pairing ----

    void theFirstKeyPairsAndGoesOutOnTheSameConnection() {
        // The key waits while the prompt is open and is then sent on the connection that asked.
        // The result true says that a new token was granted.
        QCOMPARE(sendAllowing(TVRemoteKey::Plain::up), std::optional<bool>(true));
        QVERIFY(
            log.messages("network").contains("Samsung remote: pairing with 127.0.0.1, waiting for Allow on the TV"));
        QCOMPARE(tv->connections().size(), 1);
        // Polled, because the driver's task can finish before the fake has read the message from
        // the socket.
        QTRY_COMPARE(tv->commands().size(), 1);
        QCOMPARE(tv->commands()[0]["DataOfCmd"].toString(), "KEY_UP");
        QCOMPARE(QUrlQuery(tv->connections()[0].url).queryItemValue("name"), "SGFsdm9yYW5l");
        // Without a stored pairing the address must not carry a token parameter, not even an empty
        // one.
        QVERIFY(!QUrlQuery(tv->connections()[0].url).hasQueryItem("token"));
        // The fingerprint is stored with the token: the certificate seen while pairing is the one
        // later connections are held to.
        QCOMPARE(loadSamsungPairing(udn), std::optional(SamsungPairing{QString("11223344"), fingerprint()}));
        QVERIFY(log.messages("network").contains("Samsung remote: KEY_UP sent to 127.0.0.1"));
    }
    // The enum goes through the table as an int and is cast back in the test.
    void aRefusalStoresNothing_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("event");
        QTest::newRow("unauthorized") << int(FakeSamsungTV::Pairing::refuse) << "ms.channel.unauthorized";
        QTest::newRow("timed out on the TV") << int(FakeSamsungTV::Pairing::timeOut) << "ms.channel.timeOut";
    }
    void aRefusalStoresNothing() {
        QFETCH(int, answer);
        QFETCH(QString, event);
        tv->pairing = FakeSamsungTV::Pairing(answer);
        const auto failure = test::failureOf<SamsungFailure>(remote->sendRemoteKey(TVRemoteKey::Plain::up));
        QVERIFY(failure);
        QCOMPARE(failure->kind(), SamsungRemoteError::notAllowed);
        // Nothing was stored before, so a refusal may not leave a pairing with just a fingerprint
        // behind.
        QCOMPARE(loadSamsungPairing(udn), std::nullopt);
        QVERIFY(log.messages("network").contains("Samsung remote: not allowed (" + event + ")"));
        QVERIFY(tv->commands().isEmpty());
    }
    // A refusal says something about the token but nothing about the TV's identity. Dropping the
    // fingerprint as well would let a different certificate be accepted at the next attempt.
    void aRefusalDropsTheStoredTokenAndKeepsTheCertificate() {
        saveSamsungPairing(udn, QString("revoked"), fingerprint());
        tv->pairing = FakeSamsungTV::Pairing::refuse;
        const auto failure = test::failureOf<SamsungFailure>(remote->sendRemoteKey(TVRemoteKey::Plain::up));
        QVERIFY(failure);
        QCOMPARE(loadSamsungPairing(udn), std::optional(SamsungPairing{std::nullopt, fingerprint()}));
        // The next connection is pinned and asks again.
        tv->pairing = FakeSamsungTV::Pairing::prompt;
        QCOMPARE(sendAllowing(TVRemoteKey::Plain::down), std::optional<bool>(true));
        QCOMPARE(loadSamsungPairing(udn), std::optional(SamsungPairing{QString("11223344"), fingerprint()}));
    }
    // The TV may leave out the token in its answer or repeat it. In both cases the stored one has
    // to survive.
    void theStoredTokenStaysUnlessTheTVSendsANewOne_data() {
        QTest::addColumn<bool>("carriesToken");
        QTest::newRow("answer without a token") << false;
        QTest::newRow("answer with the same token") << true;
    }
    void theStoredTokenStaysUnlessTheTVSendsANewOne() {
        QFETCH(bool, carriesToken);
        saveSamsungPairing(udn, QString("55667788"), fingerprint());
        // Lets the fake accept the stored token without a prompt, so plain send() is enough here.
        tv->knownTokens = QStringList{"55667788"};
        tv->connectCarriesToken = carriesToken;
        // False even when the answer repeats the token: a token equal to the stored one isn't a
        // new one.
        QCOMPARE(send(TVRemoteKey::Plain::home), std::optional<bool>(false));
        QCOMPARE(QUrlQuery(tv->connections()[0].url).queryItemValue("token"), "55667788");
        QCOMPARE(loadSamsungPairing(udn), std::optional(SamsungPairing{QString("55667788"), fingerprint()}));
        QVERIFY(!log.messages("network").join('\n').contains("waiting for Allow"));
    }
    // The fake doesn't know the token "old", so it prompts, and the token from its answer replaces
    // the old one while the fingerprint stays the same.
    void aNewTokenIsStored() {
        saveSamsungPairing(udn, QString("old"), fingerprint());
        tv->pairing = FakeSamsungTV::Pairing::prompt;
        QCOMPARE(sendAllowing(TVRemoteKey::Plain::home), std::optional<bool>(true));
        QCOMPARE(loadSamsungPairing(udn), std::optional(SamsungPairing{QString("11223344"), fingerprint()}));
    }
    // The token would still be accepted, but the fingerprint no longer fits, so the key is not
    // sent. The pairing is kept as it was: a stranger at the same address must not be able to wipe
    // it.
    void aChangedCertificateIsRefusedAndThePairingKept() {
        saveSamsungPairing(udn, QString("55667788"), fingerprint());
        tv->knownTokens = QStringList{"55667788"};
        tv->setCertificate(otherCertificate);
        const auto failure = test::failureOf<SamsungFailure>(remote->sendRemoteKey(TVRemoteKey::Plain::up));
        QVERIFY(failure);
        QCOMPARE(failure->kind(), SamsungRemoteError::certificateChanged);
        QCOMPARE(loadSamsungPairing(udn), std::optional(SamsungPairing{QString("55667788"), fingerprint()}));
        QVERIFY(tv->commands().isEmpty());
    }
    // The TV accepts the connection and then says nothing. The user gets a general hint, while the
    // log keeps the underlying time-out.
    void noAnswerEndsWithNoResponse() {
        tv->pairing = FakeSamsungTV::Pairing::silent;
        const auto failure = test::failureOf<SamsungFailure>(remote->sendRemoteKey(TVRemoteKey::Plain::up));
        QVERIFY(failure);
        QCOMPARE(failure->kind(), SamsungRemoteError::noResponse);
        QCOMPARE(failure->message(),
                 "The TV isn't answering. Check that it's on and on the same network as this computer.");
        QVERIFY(log.messages("network").contains("Samsung remote: no answer from 127.0.0.1: The request timed out."));
        QCOMPARE(loadSamsungPairing(udn), std::nullopt);
    }
    // The two events arrive ahead of the answer to the connection. Neither may be taken for that
    // answer, and neither may end the wait.
    void otherEventsBeforeTheAnswerAreLoggedAndSkipped() {
        tv->prelude = {"{\"event\":\"ms.channel.clientConnect\",\"data\":{}}", "{\"event\":\"ed.edenTV.update\"}"};
        QCOMPARE(sendAllowing(TVRemoteKey::Plain::up), std::optional<bool>(true));
        const QStringList lines = log.messages("network");
        QVERIFY(lines.contains("Samsung remote: ms.channel.clientConnect"));
        QVERIFY(lines.contains("Samsung remote: ed.edenTV.update"));
    }
    // A refused connection gives the same error kind as a TV that stays silent, so callers treat
    // both alike.
    void aClosedRemotePortIsNoResponse() {
        tv.reset();
        const auto failure = test::failureOf<SamsungFailure>(remote->sendRemoteKey(TVRemoteKey::Plain::up));
        QVERIFY(failure);
        QCOMPARE(failure->kind(), SamsungRemoteError::noResponse);
    }
    // The failures belong to different exception types, so the rows compare the error's domain as
    // text instead of a kind.
    void hostileAnswers_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("error"); // the error's domain
        QTest::newRow("not JSON") << QByteArray("ms.channel.connect") << "JSONError";
        QTest::newRow("no event") << QByteArray("{\"data\":{\"token\":\"1\"}}") << "URLError";
        QTest::newRow("event of the wrong type") << QByteArray("{\"event\":[\"ms.channel.connect\"]}") << "URLError";
        // Apart from its size this would be a valid connect event. The error differs from that of
        // a malformed one, so the message is turned down before it is parsed.
        QTest::newRow("huge") << QByteArray("{\"event\":\"ms.channel.connect\",\"x\":\"") +
                                     QByteArray(3 * 1024 * 1024, 'x') + "\"}"
                              << "SamsungRemoteError";
    }
    void hostileAnswers() {
        QFETCH(QByteArray, answer);
        QFETCH(QString, error);
        tv->rawAnswer = answer;
        const auto failure = test::failureOf(remote->sendRemoteKey(TVRemoteKey::Plain::up));
        QVERIFY(failure);
        QCOMPARE(failure->domain(), error);
        QCOMPARE(loadSamsungPairing(udn), std::nullopt);
        QVERIFY(tv->commands().isEmpty());
    }

    // The token goes into the keychain and into every later connection's address: one the program
    // could not keep or send back is an answer it cannot use, and nothing is stored.
    void aTokenUnfitToKeepIsRefused_data() {
        // 512 and 513 characters sit on either side of the length limit, which is inclusive.
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("kept");
        QTest::newRow("512 characters") << QString(512, '7') << true;
        QTest::newRow("513 characters") << QString(513, '7') << false;
        QTest::newRow("900,000 characters") << QString(900'000, '7') << false;
        // The literal is split because a hex escape takes in all the hex digits that follow it:
        // written in one piece, "3344" would become part of the escape.
        QTest::newRow("a control character") << "1122\x1b"
                                                "3344"
                                             << false;
        QTest::newRow("a line feed") << "1122\n3344" << false;
        // U+00A0 is a non-breaking space, which is not a control character of ASCII but lies
        // outside its range.
        QTest::newRow("not ASCII") << QString("1122") + QChar(0xa0) + "3344" << false;
    }
    void aTokenUnfitToKeepIsRefused() {
        QFETCH(QString, token);
        QFETCH(bool, kept);
        tv->issuedToken = token;
        if (kept) {
            QCOMPARE(sendAllowing(TVRemoteKey::Plain::up), std::optional<bool>(true));
            QCOMPARE(loadSamsungPairing(udn), std::optional(SamsungPairing{token, fingerprint()}));
            return;
        }
        // Allow is wired up by hand here because sendAllowing() gives back a result, while this
        // branch needs the failure itself.
        QObject::connect(
            tv.get(), &FakeSamsungTV::connectionOpened, tv.get(), [this] { tv->allow(); }, Qt::QueuedConnection);
        const auto failure = test::failureOf<URLFailure>(remote->sendRemoteKey(TVRemoteKey::Plain::up));
        QVERIFY(failure);
        QCOMPARE(failure->kind(), URLError::cannotParseResponse);
        QCOMPARE(loadSamsungPairing(udn), std::nullopt);
        // Stronger than the check above: no item may remain in the keychain under any name.
        QCOMPARE(keychain.itemCount(), 0);
        QVERIFY(tv->commands().isEmpty());
    }

    // ---- Keys ----

    void keysShareTheChannelUntilItIsIdle() {
        // A stored pairing that the fake knows lets the four keys go out without prompts. Once
        // they are through, the channel is expected to close with code 1000, WebSocket's normal
        // closure, after the 300 ms idle time.
        saveSamsungPairing(udn, QString("55667788"), fingerprint());
        tv->knownTokens = QStringList{"55667788"};
        QCOMPARE(send(TVRemoteKey::digit(7)), std::optional<bool>(false));
        QCOMPARE(send(TVRemoteKey::Plain::nextInput), std::optional<bool>(false));
        // The whole text is one message, unlike a Roku, where each character is a key of its own.
        QCOMPARE(send(TVRemoteKey::text("secret")), std::optional<bool>(false));
        QCOMPARE(send(TVRemoteKey::Plain::textEnd), std::optional<bool>(false));
        QTRY_COMPARE(tv->commands().size(), 4);
        QCOMPARE(tv->connections().size(), 1);
        const QList<QJsonObject> commands = tv->commands();
        QCOMPARE(commands[0]["DataOfCmd"].toString(), "KEY_7");
        QCOMPARE(commands[1]["DataOfCmd"].toString(), "KEY_HDMI");
        QCOMPARE(commands[2]["Cmd"].toString(), QString::fromLatin1(QByteArray("secret").toBase64()));
        QCOMPARE(commands[3]["TypeOfRemote"].toString(), "SendInputEnd");
        const QStringList lines = log.messages("network");
        // The log gives the length of the text; the check after next makes sure that the text
        // itself is not in it.
        QVERIFY(lines.contains("Samsung remote: text (6 characters) sent to 127.0.0.1"));
        QVERIFY(lines.contains("Samsung remote: end of text sent to 127.0.0.1"));
        QVERIFY(!lines.join('\n').contains("secret"));
        // Quiet for longer than the idle time: closed, and the next key connects again without a prompt.
        QTRY_COMPARE(tv->connections()[0].closeCode, std::optional<int>(1000));
        QCOMPARE(send(TVRemoteKey::Plain::up), std::optional<bool>(false));
        // The reconnection happens at the next key, not when the idle channel closes.
        QCOMPARE(tv->connections().size(), 2);
        QCOMPARE(QUrlQuery(tv->connections()[1].url).queryItemValue("token"), "55667788");
    }
    void aChannelTheTVClosedIsOpenedOnceMore() {
        saveSamsungPairing(udn, QString("55667788"), fingerprint());
        tv->knownTokens = QStringList{"55667788"};
        // An idle time of a minute rules out that the driver closes the channel itself, so the
        // reconnection below can only come from the TV going away.
        remote->setTimeouts({1000ms, 60000ms});
        QCOMPARE(send(TVRemoteKey::Plain::up), std::optional<bool>(false));
        // The old fake is destroyed before the new one is made, which frees its ports. Assigning
        // directly would build the second while the first still holds them.
        tv.reset(); // the TV goes away; a new one answers at the same address
        tv = std::make_unique<FakeSamsungTV>(certificate);
        tv->knownTokens = QStringList{"55667788"};
        // A key sent before the computer has seen the channel close is lost with it; once it has,
        // the key goes out on a new connection.
        QTRY_VERIFY(send(TVRemoteKey::Plain::down) && !tv->commands().isEmpty());
        QCOMPARE(tv->commands()[0]["DataOfCmd"].toString(), "KEY_DOWN");
        // Several presses may have been tried until one arrived, but they open a single connection
        // to the new TV.
        QCOMPARE(tv->connections().size(), 1);
    }

    // ---- Apps and the description ----

    void appsOpenOverHTTPWithoutTheChannel_data() {
        QTest::addColumn<TVApp>("app");
        QTest::addColumn<quint16>("port");
        QTest::addColumn<QByteArray>("path");
        QTest::newRow("netflix") << TVApp::netflix << quint16(8080) << QByteArray("/ws/apps/Netflix");
        QTest::newRow("prime video") << TVApp::primeVideo << quint16(8001)
                                     << QByteArray("/api/v2/applications/3201512006785");
        QTest::newRow("youtube") << TVApp::youTube << quint16(8001) << QByteArray("/api/v2/applications/111299001912");
    }
    void appsOpenOverHTTPWithoutTheChannel() {
        QFETCH(TVApp, app);
        QFETCH(quint16, port);
        QFETCH(QByteArray, path);
        QCOMPARE(send(TVRemoteKey::app(app)), std::optional<bool>(false));
        QCOMPARE(tv->httpRequests().size(), 1);
        QCOMPARE(tv->httpRequests()[0].method, "POST");
        QCOMPARE(tv->httpRequests()[0].port, port);
        QCOMPARE(tv->httpRequests()[0].path, path);
        // Opening an app needs no channel and so no pairing: the test stores none, and no prompt
        // has to be answered.
        QVERIFY(tv->connections().isEmpty());
        QVERIFY(log.messages("network").contains("Samsung app " + TVAppInfo::caseName(app) + ": opened on 127.0.0.1"));
    }
    // The user is told that the app did not open; the HTTP status goes to the log alone.
    void anAppTheTVCannotOpen() {
        tv->setHTTPReply("/ws/apps/Netflix", {404, "", false});
        const auto failure = test::failureOf<SamsungFailure>(remote->sendRemoteKey(TVRemoteKey::app(TVApp::netflix)));
        QVERIFY(failure);
        QCOMPARE(failure->kind(), SamsungRemoteError::appNotOpened);
        QVERIFY(log.messages("network").contains("Samsung app netflix: HTTP 404"));
    }
    // A filled error column marks a body that must fail. "?" stands for a network type the TV
    // didn't give.
    void theDescription_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("networkType"); // empty: the read fails with the error's domain below
        QTest::addColumn<QString>("error");
        QTest::newRow("full") << FakeSamsungTV::defaultDescription() << "wired"
                              << "";
        QTest::newRow("no network type") << QByteArray("{\"device\":{\"modelName\":\"UE40\",\"name\":\"TV\"}}") << "?"
                                         << "";
        QTest::newRow("not JSON") << QByteArray("<html>") << ""
                                  << "JSONError";
        // Valid JSON without a device object is an error, whereas missing or mistyped members
        // inside that object are tolerated.
        QTest::newRow("no device") << QByteArray("{\"id\":\"x\"}") << ""
                                   << "URLError";
        QTest::newRow("empty object") << QByteArray("{}") << ""
                                      << "URLError";
        // Values of the wrong type are treated as absent, so an array for the network type gives
        // "?" just as leaving it out does.
        QTest::newRow("wrong types") << QByteArray("{\"device\":{\"modelName\":1,\"networkType\":[\"wired\"]}}") << "?"
                                     << "";
        // Well-formed JSON slightly above 2 MiB, so nothing but its size can make the read fail.
        QTest::newRow("over the body limit")
            << QByteArray("{\"device\":{\"name\":\"") + QByteArray(2 * 1024 * 1024, 'x') + "\"}}"
            << ""
            << "URLError";
    }
    void theDescription() {
        QFETCH(QByteArray, body);
        QFETCH(QString, networkType);
        QFETCH(QString, error);
        tv->setHTTPReply("/api/v2/", {200, body, false});
        // The error column picks the branch: rows without one must produce a description and stop
        // here, the others must fail in the named domain.
        if (error.isEmpty()) {
            const auto info = test::resultOf(fetchSamsungInfo(tv->host()));
            QVERIFY(info);
            QCOMPARE(info->networkType, networkType);
            return;
        }
        const auto failure = test::failureOf(fetchSamsungInfo(tv->host()));
        QVERIFY(failure);
        QCOMPARE(failure->domain(), error);
    }
};

QTEST_GUILESS_MAIN(TestSamsungRemote)
#include "tst_SamsungRemote.moc"
