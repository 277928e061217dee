/*
 * Runs LGWebOSSession against a fake LG TV on the loopback host and checks both what the session
 * returns and what the fake saw arrive. init() gives each test function a new fake. A test first
 * sets the fake's registration mode and scripted answers, because the session connects on its
 * first call and meets whatever is in place by then. The session comes from pairingSession() when
 * no key is stored and from pairedSession() when one is. Keychain, certificate and log capture
 * outlive the single tests, so init() clears what an earlier one left in them.
 */
#include "Platform/JSONError.h"
#include "Platform/URLError.h"
#include "TVKit/LGWebOS/LGWebOSError.h"
#include "TVKit/LGWebOS/LGWebOSMessages.h"
#include "TVKit/LGWebOS/LGWebOSSession.h"
#include "TVKit/TVError.h"
#include "TVKit/TVIdentity.h"
#include "TVKit/TVSecrets.h"
#include "TVKit/TVTrustDelegate.h"
#include "support/Await.h"
#include "support/FakeLGTV.h"
#include "support/LogCapture.h"
#include "support/MemoryKeychain.h"
#include "support/PrivateNetwork.h"
#include "support/TVRecord.h"

#include <QJsonDocument>
#include <QtTest>

// The data tables below have columns of these types, and QTest finds a column's type through the
// metatype system.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(std::optional<bool>)

using namespace halvorane;
using namespace std::chrono_literals;
using test::FakeLGTV;

namespace {

using LGFailure = TypedError<LGWebOSError>;

// The third value bounds the wait for a request's reply: aLateReplyIsIgnored() raises it to 500ms
// so that an answer after 400ms is in time and one after 600ms is not. Tests of silence run into
// these limits, so longer values make the whole suite slower.
const LGWebOSSession::Timeouts shortTimeouts{300ms, 2000ms, 300ms};

// Bytes that are no JSON object give an empty object, so a malformed message shows up as a failed
// comparison of its members and not as a crash.
QJsonObject json(const QByteArray &bytes) { return QJsonDocument::fromJson(bytes).object(); }

// Counts the task's end (a coroutine of its own: a lambda's captures would not outlive its first wait).
template <typename T>
QCoro::Task<> countWhenDone(QCoro::Task<T> task, int *done) {
    // The task is a by-value parameter and so lives in this coroutine's frame until it ends. If it
    // throws, the count below is skipped and the caller's QTRY_COMPARE runs out of time. The int
    // behind the pointer has to outlive the coroutine.
    co_await std::move(task);
    ++*done;
}

} // namespace

class TestLGWebOSSession : public QObject {
    Q_OBJECT

    test::TestCertificate certificate;
    // initTestCase() hands out a pointer to this member, so it must live as long as any session or
    // secret call. Its entries stay from one test to the next until something deletes them.
    test::MemoryKeychain keychain;
    test::LogCapture log;
    std::unique_ptr<FakeLGTV> tv;

    // No pin and no identifier to look a key up by: this session can only obtain a key through
    // startPairing() and awaitPairing().
    std::unique_ptr<LGWebOSSession> pairingSession() {
        auto session = std::make_unique<LGWebOSSession>(tv->host(), std::nullopt, std::nullopt);
        session->setTimeouts(shortTimeouts);
        return session;
    }
    // A session with the TV's key stored under "uuid:lg", as the shared one of a paired TV.
    std::unique_ptr<LGWebOSSession> pairedSession(std::optional<QString> pin = std::nullopt) {
        // Both sides must agree before the first connection: the fake accepts "stored-key", and
        // the keychain holds the same text under the identifier the session is given below. If one
        // is changed alone, the fake no longer recognises the key and the session never registers.
        tv->knownKeys = QStringList{"stored-key"};
        saveTVSecret("stored-key", "uuid:lg");
        auto session = std::make_unique<LGWebOSSession>(tv->host(), pin, QString("uuid:lg"));
        session->setTimeouts(shortTimeouts);
        return session;
    }

private slots:
    void initTestCase() {
        REQUIRE_PRIVATE_NETWORK();
        Keychain::setShared(&keychain);
        certificate = test::TestCertificate::make("fake LG");
        QVERIFY(!certificate.certificate.isNull());
    }
    void init() {
        log.clear();
        // pairedSession() stores this key and no test removes it, so without the deletion a later
        // test would start out paired.
        deleteTVSecret("uuid:lg");
        tv = std::make_unique<FakeLGTV>(certificate);
        // The session is told a host but no port and goes to 3001 and 3000 by itself. If another
        // process held one of them, the tests would talk to that process, so a port that could not
        // be taken stops the test here.
        QVERIFY(tv->secureServerPort() == FakeLGTV::securePort && tv->plainServerPort() == FakeLGTV::plainPort);
    }
    // The ports are fixed, so the old fake has to release them before init() builds the next one.
    // Assigning over the pointer would come too late, because the new object is constructed before
    // the old one is destroyed.
    void cleanup() { tv.reset(); }

    // ---- Messages ----

    void registerMessageCarriesTheManifestAndTheKeyOnlyWhenGiven() {
        const QJsonObject withKey = json(LGWebOSMessages::registerMessage(QString("abc")));
        QCOMPARE(withKey["type"].toString(), "register");
        QCOMPARE(withKey["id"].toString(), "register_0");
        const QJsonObject payload = withKey["payload"].toObject();
        // Compared as a QJsonValue because toBool() also gives false for an absent member; this
        // way the member has to be present and a real boolean.
        QCOMPARE(payload["forcePairing"], QJsonValue(false));
        QCOMPARE(payload["pairingType"].toString(), "PROMPT");
        QCOMPARE(payload["client-key"].toString(), "abc");
        const QJsonObject manifest = payload["manifest"].toObject();
        QCOMPARE(manifest["manifestVersion"], QJsonValue(1));
        QCOMPARE(manifest["appVersion"].toString(), "1.0");
        QCOMPARE(manifest["permissions"].toVariant().toStringList(),
                 QStringList({"CONTROL_AUDIO", "CONTROL_POWER", "READ_POWER_STATE", "READ_INPUT_DEVICE_LIST",
                              "CONTROL_INPUT_TV", "CONTROL_INPUT_TEXT", "CONTROL_MOUSE_AND_KEYBOARD", "LAUNCH",
                              "READ_RUNNING_APPS"}));
        // Without a key the member is left out altogether, not sent as null or as an empty string.
        QVERIFY(!json(LGWebOSMessages::registerMessage(std::nullopt))["payload"].toObject().contains("client-key"));
    }
    void requestMessageBytes() {
        // QJsonObject keeps its keys sorted, so the compact text is stable and can be compared
        // byte for byte. With no payload given, the "payload" member is absent.
        QCOMPARE(LGWebOSMessages::requestMessage("halvorane_1", "ssap://audio/getVolume", std::nullopt),
                 QByteArray("{\"id\":\"halvorane_1\",\"type\":\"request\",\"uri\":\"ssap://audio/getVolume\"}"));
        QCOMPARE(LGWebOSMessages::requestMessage("halvorane_2", "ssap://audio/setVolume", QJsonObject{{"volume", 7}}),
                 QByteArray("{\"id\":\"halvorane_2\",\"payload\":{\"volume\":7},\"type\":\"request\","
                            "\"uri\":\"ssap://audio/setVolume\"}"));
    }
    // The level may stand directly in the payload or inside "volumeStatus"; the mute state may be
    // called "muted", "mute" or, inside "volumeStatus", "muteStatus". Values are not converted:
    // the string "30" is no volume, the number 1 is no mute state, and 3.5 is dropped rather than
    // rounded.
    void replyReaders_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<std::optional<qint64>>("volume");
        QTest::addColumn<std::optional<bool>>("muted");
        QTest::newRow("flat") << QByteArray("{\"payload\":{\"volume\":30,\"muted\":true}}") << std::optional<qint64>(30)
                              << std::optional<bool>(true);
        QTest::newRow("volumeStatus only")
            << QByteArray("{\"payload\":{\"volumeStatus\":{\"volume\":12,\"muteStatus\":true}}}")
            << std::optional<qint64>(12) << std::optional<bool>(true);
        QTest::newRow("mute member") << QByteArray("{\"payload\":{\"mute\":false}}") << std::optional<qint64>()
                                     << std::optional<bool>(false);
        QTest::newRow("wrong types") << QByteArray("{\"payload\":{\"volume\":\"30\",\"muted\":1}}")
                                     << std::optional<qint64>() << std::optional<bool>();
        QTest::newRow("fractional volume")
            << QByteArray("{\"payload\":{\"volume\":3.5}}") << std::optional<qint64>() << std::optional<bool>();
        QTest::newRow("payload not an object")
            << QByteArray("{\"payload\":[1]}") << std::optional<qint64>() << std::optional<bool>();
    }
    void replyReaders() {
        QFETCH(QByteArray, reply);
        QFETCH(std::optional<qint64>, volume);
        QFETCH(std::optional<bool>, muted);
        // Parsing must not throw for any of the rows, not even for the payload [1]; it is the two
        // readers that then find nothing.
        const LGWebOSMessages::Reply parsed = LGWebOSMessages::parseReply(reply);
        QCOMPARE(LGWebOSMessages::volumeLevel(parsed.payload), volume);
        QCOMPARE(LGWebOSMessages::muteState(parsed.payload), muted);
    }
    void parseReplyRejectsWhatIsNoObject() {
        // Two different errors: text that is no JSON at all raises the JSON error, while valid
        // JSON whose top level is an array raises a URL failure. Members of the wrong type raise
        // nothing: a numeric type reads as an empty string and a numeric id as no id, while the
        // error text beside them is still read.
        QVERIFY_THROWS_EXCEPTION(TypedError<JSONError>, LGWebOSMessages::parseReply("{nope"));
        QVERIFY_THROWS_EXCEPTION(URLFailure, LGWebOSMessages::parseReply("[1,2]"));
        const auto reply = LGWebOSMessages::parseReply("{\"type\":5,\"id\":7,\"error\":\"bad\"}");
        QCOMPARE(reply.type, QString());
        QCOMPARE(reply.id, std::nullopt);
        QCOMPARE(reply.error, QString("bad"));
    }

    // ---- Pairing ----

    void pairingOnTheSecurePort() {
        auto session = pairingSession();
        // startPairing() is done as soon as the TV shows its prompt; the key arrives only through
        // awaitPairing(), once the user has allowed it.
        QVERIFY(test::completes(session->startPairing()));
        QVERIFY(log.messages("network").contains("LG: waiting for Allow on the TV"));
        // Delayed so that awaitPairing() is already waiting when the TV allows. The fake is the
        // timer's context object, so the timer cannot fire on a fake that has been destroyed.
        QTimer::singleShot(50ms, tv.get(), [this] { tv->allow(); });
        const auto pairing = test::resultOf(session->awaitPairing());
        QVERIFY(pairing);
        QCOMPARE(pairing->clientKey, "fake-client-key");
        QCOMPARE(pairing->port, 3001);
        QCOMPARE(pairing->fingerprint, certificateFingerprint(certificate.certificate));
        QVERIFY(log.messages("network").contains("LG: paired with 127.0.0.1 port=3001"));
        // Prompt and key travel over the same connection; a second one would put a second prompt
        // on the TV.
        QCOMPARE(tv->connections().size(), 1);
    }
    void aTVThatRegistersAtOnceNeedsNoPrompt() {
        tv->setRegistration(FakeLGTV::Registration::atOnce);
        auto session = pairingSession();
        // The key is already there when startPairing() ends, so the session has to keep it for the
        // awaitPairing() call that follows.
        QVERIFY(test::completes(session->startPairing()));
        QVERIFY(log.messages("network").contains("LG: registered without prompt"));
        const auto pairing = test::resultOf(session->awaitPairing());
        QVERIFY(pairing);
        QCOMPARE(pairing->clientKey, "fake-client-key");
    }
    void aSilentSecurePortFallsBackToThePlainOneAndItsLateAllowIsNotCredited() {
        // Only the secure port keeps silent. The plain one still prompts, so startPairing()
        // completes there once the wait on 3001 has run out.
        tv->setRegistration(FakeLGTV::securePort, FakeLGTV::Registration::silent);
        auto session = pairingSession();
        QVERIFY(test::completes(session->startPairing()));
        QVERIFY(log.messages("network").contains("LG: wss 127.0.0.1:3001 failed: The TV didn't answer."));
        QCOMPARE(tv->connections().size(), 2);
        QCOMPARE(tv->connections()[1].port, FakeLGTV::plainPort);
        // The secure connection was closed when the plain one replaced it.
        QTRY_COMPARE(tv->connections()[0].closeCode, std::optional<int>(1000));

        // The user allows the first prompt: it reaches no open connection, so the key the
        // pairing gets is the one the plain port hands out.
        tv->issuedKey = "key of the first prompt";
        tv->sendRegistered(0);
        // The fake puts the current issuedKey into each registration it sends, so the key is
        // changed between the two sends to tell which one the pairing took.
        tv->issuedKey = "key of the plain port";
        tv->allow();
        const auto pairing = test::resultOf(session->awaitPairing());
        QVERIFY(pairing);
        QCOMPARE(pairing->clientKey, "key of the plain port");
        QCOMPARE(pairing->port, 3000);
        // A plain connection shows no certificate, so there is nothing to pin for this TV.
        QCOMPARE(pairing->fingerprint, std::nullopt);
    }
    void aRefusalDeclinesAPairingAndUnpairsAKeyedSession_data() {
        QTest::addColumn<bool>("keyed");
        QTest::newRow("pairing session") << false;
        QTest::newRow("session with a key") << true;
    }
    void aRefusalDeclinesAPairingAndUnpairsAKeyedSession() {
        QFETCH(bool, keyed);
        tv->setRegistration(FakeLGTV::Registration::refuse);
        // A known key is otherwise accepted without anyone calling allow(), as the other tests
        // with pairedSession() show. This setting makes the stored key meet the refusal too.
        tv->promptsForKnownKeys = true;
        auto session = keyed ? pairedSession() : pairingSession();
        std::optional<LGFailure> failure;
        if (keyed)
            failure = test::failureOf<LGFailure>(session->readVolume());
        else
            failure = test::failureOf<LGFailure>(session->startPairing());
        QVERIFY(failure);
        // The same answer from the TV means two things. During pairing the user said no, and the
        // TV's text is kept; with a stored key it means the key no longer counts, so the failure
        // is notPaired and carries no text.
        QCOMPARE(*failure, keyed ? LGFailure(LGWebOSError::notPaired)
                                 : LGFailure(LGWebOSError::declined, "403 User denied access"));
        QVERIFY(log.messages("network").contains("LG: registration failed: 403 User denied access"));
    }
    void noAnswerAtAllFailsWithNoResponse() {
        tv->setRegistration(FakeLGTV::Registration::silent);
        auto session = pairingSession();
        const auto failure = test::failureOf<LGFailure>(session->startPairing());
        QVERIFY(failure);
        QCOMPARE(failure->kind(), LGWebOSError::noResponse);
        // One connection per port: silence on 3001 leads on to 3000, and only when that is silent
        // too does pairing fail.
        QCOMPARE(tv->connections().size(), 2);
    }
    void aPromptForAStoredKeyIsNotAPairing() {
        // The TV prompts and nobody answers. A session with a stored key must not take the prompt
        // for progress: the read ends in noResponse instead of waiting for a user who is not
        // pairing.
        tv->setRegistration(FakeLGTV::Registration::promptOnly);
        tv->promptsForKnownKeys = true;
        auto session = pairedSession();
        const auto failure = test::failureOf<LGFailure>(session->readVolume());
        QVERIFY(failure);
        QCOMPARE(failure->kind(), LGWebOSError::noResponse);
    }

    // ---- Connecting ----

    void withoutAStoredKeyNothingIsSent() {
        const TVIdentity record = test::TVRecord(TVDriverKind::lgWebOS).udn("uuid:nokey").host(tv->host());
        const auto failure = test::failureOf<LGFailure>(LGWebOSSession::shared(record)->readVolume());
        QVERIFY(failure);
        QCOMPARE(failure->kind(), LGWebOSError::notPaired);
        // The key is looked up before any connection is opened, so the TV never sees an unpaired
        // session.
        QCOMPARE(tv->connections().size(), 0);
    }
    // Each text contains the address the fake listens on, so a host that was accepted and reduced
    // to its address would show up as a connection below.
    void aHostThatFormsNoURLIsNotContacted_data() {
        QTest::addColumn<QString>("host");
        QTest::newRow("path") << "127.0.0.1/x";
        QTest::newRow("user information") << "evil@127.0.0.1";
        QTest::newRow("port") << "127.0.0.1:3000";
        QTest::newRow("space") << "127.0.0.1 ";
    }
    void aHostThatFormsNoURLIsNotContacted() {
        QFETCH(QString, host);
        LGWebOSSession session(host, std::nullopt, std::nullopt);
        const auto failure = test::failureOf<LGFailure>(session.startPairing());
        QVERIFY(failure);
        QCOMPARE(failure->kind(), LGWebOSError::noResponse);
        QCOMPARE(tv->connections().size(), 0);
    }
    void pinnedTVsNeverFallBackToThePlainPort_data() {
        QTest::addColumn<std::optional<QString>>("pin");
        QTest::addColumn<QList<int>>("ports");
        // A pin exists only for a TV paired over the secure port, so its list is 3001 alone.
        // Without a pin the secure port is still tried first and 3000 second.
        QTest::newRow("paired on the secure port") << std::optional<QString>("sha256:cd") << QList<int>{3001};
        QTest::newRow("paired on the plain port") << std::optional<QString>() << QList<int>{3001, 3000};
    }
    void pinnedTVsNeverFallBackToThePlainPort() {
        QFETCH(std::optional<QString>, pin);
        QFETCH(QList<int>, ports);
        // Only the list of ports is asked for; nothing connects, so this address need not exist.
        QCOMPARE(LGWebOSSession("10.0.0.5", pin, QString("lg:10.0.0.5")).connectPorts(), ports);
        const TVIdentity record = test::TVRecord(TVDriverKind::lgWebOS)
                                      .udn(pin.value_or("lg:10.0.0.5"))
                                      .host("10.0.0.5")
                                      .pinnedCertificate(pin);
        QCOMPARE(LGWebOSSession::shared(record)->connectPorts(), ports);
    }
    void aChangedCertificateIsRefusedAndThePlainPortNotTried() {
        // This pin does not match the fake's certificate, while the stored key is one the fake
        // would accept, so the certificate alone decides the outcome.
        auto session = pairedSession(QString("sha256:") + QString(64, '0'));
        const auto failure = test::failureOf<TVFailure>(session->readVolume());
        QVERIFY(failure);
        QCOMPARE(failure->kind(), TVError::certificateChanged);
        for (const auto &connection : tv->connections())
            QCOMPARE(connection.port, FakeLGTV::securePort);
        // The register message carries the client key. None may arrive, which shows that the
        // certificate is checked before the key is sent.
        QCOMPARE(tv->registerMessages(), 0);
    }
    void thePinnedCertificateIsAccepted() {
        auto session = pairedSession(certificateFingerprint(certificate.certificate));
        // 12 is the volume a new fake starts with.
        QCOMPARE(test::resultOf(session->readVolume()), std::optional<qint64>(12));
        QCOMPARE(session->port(), std::optional<int>(3001));
    }
    void anOlderTVIsReachedOnThePlainPort() {
        // A closed port refuses the connection at once, unlike a silent one, which costs a full
        // wait. The session has no pin, so it may go on to port 3000.
        tv->closePort(FakeLGTV::securePort);
        auto session = pairedSession();
        QCOMPARE(test::resultOf(session->readVolume()), std::optional<qint64>(12));
        QCOMPARE(session->port(), std::optional<int>(3000));
        QVERIFY(log.messages("network").contains("LG: wss 127.0.0.1:3001 failed: Could not connect to the server."));
    }

    // ---- Requests ----

    void requestIdsCountUpAcrossReconnections() {
        auto session = pairedSession();
        QVERIFY(test::resultOf(session->readVolume()));
        QVERIFY(test::completes(session->writeVolume(40)));
        session->close();
        QTRY_COMPARE(tv->connections()[0].closeCode, std::optional<int>(1000));
        // No explicit reconnect is needed: the next request opens and registers a new connection
        // by itself.
        QVERIFY(test::completes(session->writeMute(true)));
        QCOMPARE(tv->connections().size(), 2);
        QStringList ids;
        for (const QJsonObject &request : tv->requests())
            ids.append(request["id"].toString());
        // The counter belongs to the session and not to the connection, so the first request after
        // reconnecting is number 3. Starting again at 1 would let an old reply match a new
        // request.
        QCOMPARE(ids, QStringList({"halvorane_1", "halvorane_2", "halvorane_3"}));
        QVERIFY(tv->muted);
    }
    void concurrentRequestsShareOneRegistration() {
        auto session = pairedSession();
        int done = 0;
        // Both calls start before the event loop runs again, so the second finds the first one's
        // connection still being set up and has to wait for it instead of opening its own.
        auto first = countWhenDone(session->readVolume(), &done);
        auto second = countWhenDone(session->readMute(), &done);
        QTRY_COMPARE(done, 2);
        QCOMPARE(tv->registerMessages(), 1);
        QCOMPARE(tv->connections().size(), 1);
    }
    void volumeIsClampedBeforeItIsWritten_data() {
        QTest::addColumn<qint64>("level");
        QTest::addColumn<qint64>("sent");
        QTest::newRow("above") << qint64(150) << qint64(100);
        QTest::newRow("below") << qint64(-5) << qint64(0);
        QTest::newRow("inside") << qint64(33) << qint64(33);
    }
    void volumeIsClampedBeforeItIsWritten() {
        QFETCH(qint64, level);
        QFETCH(qint64, sent);
        auto session = pairedSession();
        QVERIFY(test::completes(session->writeVolume(level)));
        // The level sent is checked as well as the fake's state, so the limits of 0 and 100 are
        // shown to be applied by the session: 150 leaves it as 100 and -5 as 0.
        QCOMPARE(tv->requests().last()["payload"].toObject()["volume"].toInteger(), sent);
        QCOMPARE(tv->volume, sent);
    }
    void muteFallsBackToTheStatusService() {
        FakeLGTV::Answer volumeOnly;
        // A successful reply that says nothing about mute. readMute() then asks the status
        // service, whose answer has to be the source of the true expected below.
        volumeOnly.payload = QJsonObject{{"returnValue", true}, {"volume", 5}};
        tv->script("ssap://audio/getVolume", volumeOnly);
        tv->muted = true;
        auto session = pairedSession();
        QCOMPARE(test::resultOf(session->readMute()), std::optional<bool>(true));
        QCOMPARE(tv->uris(), QStringList({"ssap://audio/getVolume", "ssap://audio/getStatus"}));
    }
    // The failure text is the TV's "error" if there is one, else the payload's "errorText", else
    // the bare message type. A reply of type "response" is still a refusal when its returnValue is
    // false. Text of 100000 characters comes out as 255 characters and an ellipsis, 256 in all.
    void refusals_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<std::optional<QString>>("error");
        QTest::addColumn<QJsonObject>("payload");
        QTest::addColumn<QString>("message");
        QTest::newRow("error without text") << "error" << std::optional<QString>() << QJsonObject() << "error";
        QTest::newRow("error with text") << "error" << std::optional<QString>("401 insufficient permissions")
                                         << QJsonObject() << "401 insufficient permissions";
        QTest::newRow("returnValue false")
            << "response" << std::optional<QString>() << QJsonObject{{"returnValue", false}, {"errorText", "no volume"}}
            << "no volume";
        // A TV's text goes into the log and on screen only cut to a sane length.
        QTest::newRow("huge error text") << "error" << std::optional<QString>(QString(100000, 'x')) << QJsonObject()
                                         << QString(255, 'x') + u'\u2026';
    }
    void refusals() {
        QFETCH(QString, type);
        QFETCH(std::optional<QString>, error);
        QFETCH(QJsonObject, payload);
        QFETCH(QString, message);
        FakeLGTV::Answer refusal;
        refusal.type = type;
        refusal.error = error;
        refusal.payload = payload;
        tv->script("ssap://audio/setVolume", refusal);
        auto session = pairedSession();
        const auto failure = test::failureOf<LGFailure>(session->writeVolume(3));
        QVERIFY(failure);
        // The same text, already cut, has to appear in the error, in the message for the user and
        // in the log.
        QCOMPARE(*failure, LGFailure(LGWebOSError::failed, message));
        QCOMPARE(failure->message(), "The TV couldn't do this (" + message + ").");
        QVERIFY(log.messages("network").contains("LG: ssap://audio/setVolume failed: " + message));
    }
    void returnValueTrueOrMissingIsSuccess() {
        FakeLGTV::Answer bare; // no "returnValue" at all
        tv->script("ssap://audio/setMute", bare);
        FakeLGTV::Answer notABoolean;
        // Only the boolean false counts as a refusal; a string, whatever it says, does not.
        notABoolean.payload = QJsonObject{{"returnValue", "no"}};
        tv->script("ssap://audio/setMute", notABoolean);
        auto session = pairedSession();
        QVERIFY(test::completes(session->writeMute(true)));
        // Answers scripted for one URI are used up in order, so this write gets the second one.
        QVERIFY(test::completes(session->writeMute(false)));
    }
    void aLateReplyIsIgnored() {
        FakeLGTV::Answer late;
        late.payload = QJsonObject{{"volume", 99}};
        late.delay = 600ms;
        tv->script("ssap://audio/getVolume", late);
        FakeLGTV::Answer next;
        next.payload = QJsonObject{{"volume", 44}};
        next.delay = 400ms; // still waiting when the late one arrives
        tv->script("ssap://audio/getVolume", next);
        auto session = pairedSession();
        // Counted from the first request: it times out at 500ms, the second goes out, the late
        // reply with 99 arrives at 600ms and the second's own reply with 44 at about 900ms, within
        // its limit of 1000ms. Getting 44 shows that replies are matched by id and not by arrival.
        session->setTimeouts({300ms, 2000ms, 500ms});
        const auto failure = test::failureOf<LGFailure>(session->readVolume());
        QVERIFY(failure);
        QCOMPARE(failure->kind(), LGWebOSError::noResponse);
        QCOMPARE(test::resultOf(session->readVolume()), std::optional<qint64>(44));
    }

    // ---- Hostile TVs ----

    void aHugeReplyEndsTheConnectionAsAParseError() {
        FakeLGTV::Answer huge;
        // The id is that of the session's first request, so apart from its size of over 2 MiB this
        // would be a valid answer.
        huge.raw = "{\"id\":\"halvorane_1\",\"type\":\"response\",\"payload\":{\"volume\":1,\"x\":\"" +
                   QByteArray(2 * 1024 * 1024, 'a') + "\"}}";
        tv->script("ssap://audio/getVolume", huge);
        auto session = pairedSession();
        const auto failure = test::failureOf<URLFailure>(session->readVolume());
        QVERIFY(failure);
        QCOMPARE(failure->kind(), URLError::cannotParseResponse);
        // 1009 is the WebSocket close code for a message that is too big. The session drops the
        // whole connection and fails the waiting request with a parse error instead of letting it
        // time out.
        QTRY_COMPARE(tv->connections()[0].closeCode, std::optional<int>(1009));
        QVERIFY(log.messages("network").contains(
            "LG: disconnected from 127.0.0.1 (The server's response could not be read.)"));
    }
    void malformedRepliesAndFloodsAreIgnored() {
        auto session = pairedSession();
        QVERIFY(test::resultOf(session->readVolume()));
        for (int i = 0; i < 2000; ++i)
            tv->sendToAll(i % 2 ? QByteArray("{not json") : QByteArray("[\"an\",\"array\"]"));
        // The session has sent only request 1 so far, so a reply to number 9 belongs to nothing
        // and is dropped.
        tv->sendToAll("{\"id\":\"halvorane_9\",\"type\":\"response\",\"payload\":{\"volume\":\"x\"}}");
        // Its reply comes after the flood on the same connection, which it survived.
        QCOMPARE(test::resultOf(session->readVolume()), std::optional<qint64>(12));
        FakeLGTV::Answer malformed;
        // Cut off after the id of the third request. The id can be seen in the text, but the
        // message does not parse, so the request is not matched and simply times out; the
        // connection is not ended as it is for a huge reply.
        malformed.raw = "{\"id\":\"halvorane_3\",";
        tv->script("ssap://audio/getVolume", malformed);
        const auto failure = test::failureOf<LGFailure>(session->readVolume());
        QVERIFY(failure);
        QCOMPARE(failure->kind(), LGWebOSError::noResponse);
    }
    void aTVThatClosesFailsWhatIsPending() {
        FakeLGTV::Answer silent;
        silent.silent = true;
        tv->script("ssap://audio/getVolume", silent);
        auto session = pairedSession();
        // The reply limit is raised to 5 seconds so that the failure can only come from the lost
        // connection and not from a timeout.
        session->setTimeouts({300ms, 2000ms, 5000ms});
        // Queued, because the signal is emitted from inside the fake: destroying it right there
        // would pull the object away from under its own running method.
        QObject::connect(
            tv.get(), &FakeLGTV::requestReceived, tv.get(), [this] { tv.reset(); }, Qt::QueuedConnection);
        const auto failure = test::failureOf<URLFailure>(session->readVolume());
        QVERIFY(failure);
        QCOMPARE(failure->kind(), URLError::networkConnectionLost);
        QVERIFY(log.messages("network").contains("LG: disconnected from 127.0.0.1 (The network connection was lost.)"));
    }
};

// An event loop is all these tests need, so a QCoreApplication is enough and no display has to be
// present.
QTEST_GUILESS_MAIN(TestLGWebOSSession)
#include "tst_LGWebOSSession.moc"
