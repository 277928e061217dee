/*
 * Tests a remote for LG sets against a fake TV on a private network. Button presses travel as text
 * frames over a separate pointer socket, whose address the remote first requests over the session.
 * Apps, text and input changes are plain requests on the session itself. Each test gets a new TV,
 * session and remote, and checks the requests and frames that the TV recorded, the typed failures
 * and the log.
 */
#include "Platform/URLError.h"
#include "TVKit/LGWebOS/LGWebOSError.h"
#include "TVKit/LGWebOS/LGWebOSRemote.h"
#include "TVKit/TVSecrets.h"
#include "support/Await.h"
#include "support/FakeLGTV.h"
#include "support/LogCapture.h"
#include "support/MemoryKeychain.h"
#include "support/PrivateNetwork.h"

#include <QJsonArray>
#include <QtTest>

using namespace halvorane;
using namespace std::chrono_literals;
using test::FakeLGTV;

namespace {

using LGFailure = TypedError<LGWebOSError>;
// Counting these requests shows how often the remote asked for a new socket address.
const QString pointerRequest = "ssap://com.webos.service.networkinput/getPointerInputSocket";

QJsonObject device(const QString &id, std::optional<int> port, bool connected,
                   std::optional<QString> appId = std::nullopt) {
    QJsonObject object{{"id", id}, {"connected", connected}};
    // Absent values are left out of the object, so the remote has to manage without them.
    if (port)
        object.insert("port", *port);
    if (appId)
        object.insert("appId", *appId);
    return object;
}

} // namespace

class TestLGWebOSRemote : public QObject {
    Q_OBJECT

    test::TestCertificate certificate;
    test::MemoryKeychain keychain;
    test::LogCapture log;
    std::unique_ptr<FakeLGTV> tv;
    std::shared_ptr<LGWebOSSession> session;
    std::unique_ptr<LGWebOSRemote> remote;

    // Waits for the send to finish; false means that it failed, without saying how.
    bool sends(TVRemoteKey key) { return test::resultOf(remote->sendRemoteKey(std::move(key))).has_value(); }
    QList<QJsonObject> requestsFor(const QString &uri) const {
        QList<QJsonObject> found;
        for (const QJsonObject &request : tv->requests())
            if (request["uri"].toString() == uri)
                found.append(request);
        return found;
    }

private slots:
    void initTestCase() {
        REQUIRE_PRIVATE_NETWORK();
        // Replaces the shared keychain before a secret is saved, so the tests keep theirs in
        // memory.
        Keychain::setShared(&keychain);
        certificate = test::TestCertificate::make("fake LG");
        QVERIFY(!certificate.certificate.isNull());
    }
    void init() {
        log.clear();
        tv = std::make_unique<FakeLGTV>(certificate);
        // The TV knows this key, and it is saved under the id that the session is given, so the
        // session has a key that the TV accepts.
        tv->knownKeys = QStringList{"stored-key"};
        saveTVSecret("stored-key", "uuid:lg");
        session = std::make_shared<LGWebOSSession>(tv->host(), std::nullopt, QString("uuid:lg"));
        // Short limits keep a test that waits for a failure from taking long.
        session->setTimeouts({300ms, 2000ms, 500ms});
        remote = std::make_unique<LGWebOSRemote>(tv->host(), "uuid:lg", std::nullopt, session);
    }
    void cleanup() {
        // Taken down from the user to the used: the remote works through the session, and the
        // session talks to the TV.
        remote.reset();
        session.reset();
        tv.reset();
    }

    void buttonsGoOverThePointerSocket_data() {
        QTest::addColumn<TVRemoteKey>("key");
        QTest::addColumn<QString>("frame");
        QTest::addColumn<QString>("logged");
        QTest::newRow("ok") << TVRemoteKey(TVRemoteKey::Plain::ok) << "type:button\nname:ENTER\n\n"
                            << "KEY_ENTER";
        QTest::newRow("digit") << TVRemoteKey::digit(7) << "type:button\nname:7\n\n"
                               << "KEY_7";
        // The name in the frame and the name in the log are separate: this key sends FASTFORWARD
        // but is logged as KEY_FF.
        QTest::newRow("fast forward") << TVRemoteKey(TVRemoteKey::Plain::fastForward)
                                      << "type:button\nname:FASTFORWARD\n\n"
                                      << "KEY_FF";
        QTest::newRow("back") << TVRemoteKey(TVRemoteKey::Plain::back) << "type:button\nname:BACK\n\n"
                              << "KEY_RETURN";
    }
    void buttonsGoOverThePointerSocket() {
        QFETCH(TVRemoteKey, key);
        QFETCH(QString, frame);
        QFETCH(QString, logged);
        QVERIFY(sends(key));
        // The send can finish before the fake TV has read the frame, so the frame is waited for.
        QTRY_COMPARE(tv->pointerFrames(), QStringList{frame});
        QVERIFY(log.messages("network").contains("LG remote: " + logged + " sent to 127.0.0.1"));
    }
    void enterAppsAndTextAreRequests() {
        QVERIFY(sends(TVRemoteKey::app(TVApp::primeVideo)));
        QVERIFY(sends(TVRemoteKey::text("abc")));
        // Empty text deletes as many characters as the remote last inserted, here 3. The second
        // empty text finds that count at zero and still sends a deletion of 1.
        QVERIFY(sends(TVRemoteKey::text("")));
        QVERIFY(sends(TVRemoteKey::text("")));
        // A letter with a combining accent and an emoji with a skin tone: six UTF-16 units, but
        // the deletion that follows must count 2.
        QVERIFY(sends(TVRemoteKey::text("e\u0301\U0001F44D\U0001F3FD")));
        QVERIFY(sends(TVRemoteKey::text("")));
        QVERIFY(sends(TVRemoteKey::Plain::textEnd));
        QVERIFY(sends(TVRemoteKey::text("")));
        const QList<QJsonObject> requests = tv->requests();
        // Eight sends make eight requests, so the indexes below follow the order of the calls
        // above.
        QCOMPARE(requests.size(), 8);
        QCOMPARE(requests[0]["uri"].toString(), "ssap://system.launcher/launch");
        QCOMPARE(requests[0]["payload"].toObject(), QJsonObject({{"id", "amazon"}}));
        QCOMPARE(requests[1]["uri"].toString(), "ssap://com.webos.service.ime/insertText");
        QCOMPARE(requests[1]["payload"].toObject(), QJsonObject({{"text", "abc"}, {"replace", true}}));
        QCOMPARE(requests[2]["uri"].toString(), "ssap://com.webos.service.ime/deleteCharacters");
        QCOMPARE(requests[2]["payload"].toObject(), QJsonObject({{"count", 3}}));
        QCOMPARE(requests[3]["payload"].toObject(), QJsonObject({{"count", 1}}));
        QCOMPARE(requests[5]["payload"].toObject(), QJsonObject({{"count", 2}})); // two characters as seen
        QCOMPARE(requests[6]["uri"].toString(), "ssap://com.webos.service.ime/sendEnterKey");
        // The enter request leaves the payload out altogether instead of sending an empty one.
        QVERIFY(!requests[6].contains("payload"));
        QCOMPARE(requests[7]["payload"].toObject(), QJsonObject({{"count", 1}}));
        // None of these keys may open the pointer socket.
        QCOMPARE(tv->pointerConnections(), 0);
        const QStringList lines = log.messages("network");
        QVERIFY(lines.contains("LG remote: app primeVideo sent to 127.0.0.1"));
        QVERIFY(lines.contains("LG remote: text (3 characters) sent to 127.0.0.1"));
        QVERIFY(lines.contains("LG remote: end of text sent to 127.0.0.1"));
        // The log gives the length of typed text but must not contain the text itself.
        QVERIFY(!lines.join('\n').contains("abc"));
    }
    void aFailedTextKeepsTheCountOfWhatTheTVHas() {
        QVERIFY(sends(TVRemoteKey::text("abcd")));
        FakeLGTV::Answer refusal;
        refusal.type = "error";
        refusal.error = "500 ime not open";
        // The TV refuses the next text, so its field still holds the four characters of "abcd".
        tv->script("ssap://com.webos.service.ime/insertText", refusal);
        const auto failure = test::failureOf<LGFailure>(remote->sendRemoteKey(TVRemoteKey::text("abcdef")));
        QVERIFY(failure);
        QCOMPARE(*failure, LGFailure(LGWebOSError::failed, "500 ime not open"));
        QVERIFY(sends(TVRemoteKey::text("")));
        // Had the remote counted the six refused characters, it would ask for 6 deletions here
        // instead of 4.
        QCOMPARE(tv->requests().last()["payload"].toObject(), QJsonObject({{"count", 4}}));
    }
    void nextInput_data() {
        QTest::addColumn<QJsonArray>("devices");
        QTest::addColumn<QString>("foreground");
        QTest::addColumn<QString>("switchedTo"); // empty: noOtherInput
        // HDMI_2 has neither port nor app id, so its place in the order has to come from its id.
        // AV_1 is connected too but is no HDMI input.
        QTest::newRow("the next connected HDMI input")
            << QJsonArray{device("HDMI_1", 1, true, QString("com.webos.app.hdmi1")), device("HDMI_2", {}, true),
                          device("AV_1", {}, true)}
            << "com.webos.app.hdmi1"
            << "HDMI_2";
        // The devices carry no app id, yet the one in front has to be recognised as port 1 for the
        // choice to fall on port 2.
        QTest::newRow("none connected: every HDMI input counts")
            << QJsonArray{device("HDMI_1", 1, false), device("HDMI_2", 2, false)} << "com.webos.app.hdmi1"
            << "HDMI_2";
        QTest::newRow("wraps to the lowest port")
            << QJsonArray{device("HDMI_3", {}, true), device("HDMI_1", {}, true)} << "com.webos.app.hdmi3"
            << "HDMI_1";
        QTest::newRow("no HDMI input") << QJsonArray{device("AV_1", {}, true), device("COMP_1", {}, true)}
                                       << "com.webos.app.livetv"
                                       << "";
        QTest::newRow("the only HDMI input is in front")
            << QJsonArray{device("HDMI_1", {}, true)} << "com.webos.app.hdmi1"
            << "";
        // The first entry has no id and the second is no object at all. That leaves HDMI_4, which
        // is chosen although unconnected because no HDMI input is connected.
        QTest::newRow("objects without an id are skipped")
            << QJsonArray{QJsonObject{{"port", 2}}, QJsonValue("HDMI_2"), device("HDMI_4", {}, false)}
            << "com.webos.app.livetv"
            << "HDMI_4";
    }
    void nextInput() {
        QFETCH(QJsonArray, devices);
        QFETCH(QString, foreground);
        QFETCH(QString, switchedTo);
        // Set before the key is sent, because the remote asks the TV for its inputs and the app in
        // front while handling the key.
        tv->inputs = devices;
        tv->foregroundApp = foreground;
        if (switchedTo.isEmpty()) {
            const auto failure = test::failureOf<LGFailure>(remote->sendRemoteKey(TVRemoteKey::Plain::nextInput));
            QVERIFY(failure);
            QCOMPARE(failure->kind(), LGWebOSError::noOtherInput);
            QCOMPARE(failure->message(), "The TV has no other HDMI input to switch to.");
            // The remote must give up before it asks the TV to switch.
            QVERIFY(requestsFor("ssap://tv/switchInput").isEmpty());
            return;
        }
        QVERIFY(sends(TVRemoteKey::Plain::nextInput));
        const auto switches = requestsFor("ssap://tv/switchInput");
        QCOMPARE(switches.size(), 1);
        QCOMPARE(switches[0]["payload"].toObject(), QJsonObject({{"inputId", switchedTo}}));
        QVERIFY(log.messages("network").contains("LG remote: input " + switchedTo));
    }
    void aMalformedInputListHasNoInputs() {
        FakeLGTV::Answer list;
        // The answer reports success but has a string where the list belongs. It is treated as an
        // empty list, so the user gets the same error as with no HDMI input.
        list.payload = QJsonObject{{"returnValue", true}, {"devices", "HDMI_1"}};
        tv->script("ssap://tv/getExternalInputList", list);
        const auto failure = test::failureOf<LGFailure>(remote->sendRemoteKey(TVRemoteKey::Plain::nextInput));
        QVERIFY(failure);
        QCOMPARE(failure->kind(), LGWebOSError::noOtherInput);
    }
    void thePointerSocketIsOpenedAtTheTVsOwnHost() {
        // The address names a host other than the fake TV but keeps its real port and path. The
        // frame can arrive only if the remote puts in the host it already talks to.
        tv->pointerSocketPath = QString("wss://203.0.113.9:%1%2?x=1").arg(tv->pointerPort()).arg(FakeLGTV::pointerPath);
        QVERIFY(sends(TVRemoteKey::Plain::up));
        QTRY_COMPARE(tv->pointerFrames().size(), 1);
        QCOMPARE(tv->pointerConnections(), 1);
    }
    void anUnusableSocketPathIsAParseError_data() {
        QTest::addColumn<QString>("path");
        // A valid URL is refused as well when its scheme is not one for a web socket.
        QTest::newRow("another scheme") << "https://127.0.0.1:3001/netinput.pointer.sock";
        QTest::newRow("no URL") << "::::";
        QTest::newRow("empty") << "";
    }
    void anUnusableSocketPathIsAParseError() {
        QFETCH(QString, path);
        tv->pointerSocketPath = path;
        const auto failure = test::failureOf<URLFailure>(remote->sendRemoteKey(TVRemoteKey::Plain::up));
        QVERIFY(failure);
        QCOMPARE(failure->kind(), URLError::cannotParseResponse);
        // The address is rejected before a connection is tried.
        QCOMPARE(tv->pointerConnections(), 0);
    }
    void thePointerSocketStaysOpenBetweenPressesAndClosesWhenIdle() {
        remote->setIdleCloseDelay(300ms);
        QVERIFY(sends(TVRemoteKey::Plain::up));
        QVERIFY(sends(TVRemoteKey::Plain::down));
        QTRY_COMPARE(tv->pointerFrames().size(), 2);
        // Both presses fall within the quiet time, so one address request and one connection serve
        // them.
        QCOMPARE(requestsFor(pointerRequest).size(), 1);
        QCOMPARE(tv->pointerConnections(), 1);
        // After the quiet time the socket closes, and the next press asks for a new path first.
        QTRY_COMPARE(tv->pointerClosures(), 1);
        QVERIFY(sends(TVRemoteKey::Plain::left));
        // Needs no waiting, unlike the frames: the address must have been answered before the
        // press could be sent.
        QCOMPARE(requestsFor(pointerRequest).size(), 2);
        QTRY_COMPARE(tv->pointerFrames().size(), 3);
    }
    void aFailedSendGetsOneFreshSocket() {
        QVERIFY(sends(TVRemoteKey::Plain::up));
        QTRY_COMPARE(tv->pointerFrames().size(), 1);
        tv->dropPointerSockets();
        // A request's round trip, by which the computer has seen the pointer socket go.
        QVERIFY(sends(TVRemoteKey::app(TVApp::netflix)));
        // The old socket is gone, so this press requests a new address and goes out on a second
        // connection without the caller seeing a failure.
        QVERIFY(sends(TVRemoteKey::Plain::down));
        QCOMPARE(requestsFor(pointerRequest).size(), 2);
        // Two presses, two frames: the retry neither loses a press nor sends one twice.
        QTRY_COMPARE(tv->pointerFrames().size(), 2);
        QCOMPARE(tv->pointerConnections(), 2);
    }
    void aPointerSocketThatCannotBeOpenedFails() {
        // The TV still hands out an address but refuses the connection, so a fresh socket does not
        // help and the send has to fail.
        tv->pointerAccepts = false;
        const auto failure = test::failureOf<Error>(remote->sendRemoteKey(TVRemoteKey::Plain::up));
        QVERIFY(failure);
        QVERIFY(tv->pointerFrames().isEmpty());
    }
    void closingTheRemoteLeavesTheSessionOpen() {
        remote->closeRemote(); // no socket: nothing happens
        QVERIFY(sends(TVRemoteKey::app(TVApp::netflix)));
        QVERIFY(sends(TVRemoteKey::Plain::ok));
        // Closes the pointer socket that the press before it opened, but not the session, which
        // the remote was only given.
        remote->closeRemote();
        QVERIFY(sends(TVRemoteKey::app(TVApp::youTube)));
        // The launch after closing used the first connection, which has no close code and so was
        // never closed and reopened.
        QCOMPARE(tv->connections().size(), 1);
        QCOMPARE(tv->connections()[0].closeCode, std::nullopt);
        QCOMPARE(requestsFor("ssap://system.launcher/launch").last()["payload"].toObject(),
                 QJsonObject({{"id", "youtube.leanback.v4"}}));
    }
};

QTEST_GUILESS_MAIN(TestLGWebOSRemote)
#include "tst_LGWebOSRemote.moc"
