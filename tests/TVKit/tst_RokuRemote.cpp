/*
 * Runs the Roku driver and its ECP helpers against a fake TV on the loopback address, then
 * compares the task's outcome, the requests the fake recorded and the log lines. init() builds a
 * new fake and driver for each test function and data row, and cleanup() drops them, so no typed
 * text or waiting press carries over. A test first shapes the fake (apps, active app, replies,
 * delay), then awaits a task, then reads the fake's records. The driver's waiting times come from
 * a hand-moved clock. Functions whose names begin with "parse" check plain conversions and have no
 * fake.
 */
#include "Platform/URLError.h"
#include "TVKit/Roku/RokuECP.h"
#include "TVKit/Roku/RokuError.h"
#include "TVKit/Roku/RokuRemote.h"
#include "TVKit/TVError.h"
#include "support/Await.h"
#include "support/FakeRokuTV.h"
#include "support/LogCapture.h"
#include "support/ManualClock.h"
#include "support/PrivateNetwork.h"

#include <QtTest>
#include <vector>

using namespace halvorane;
using namespace std::chrono_literals;
using test::FakeHTTPServer;
using test::FakeRokuTV;

namespace {

const QString host = "127.0.0.1";

// Gives the failure's message, or a null string when the task succeeded, so comparing with a
// non-empty message also catches an unexpected success.
QString errorText(QCoro::Task<bool> task) {
    const auto failure = test::failureOf(std::move(task));
    return failure ? failure->message() : QString();
}

// Narrows the failure to URLFailure and returns its kind. It is a template because the tests pass
// both key tasks, which yield a bool, and volume tasks, which yield nothing.
template <typename T>
std::optional<URLError> urlFailureOf(QCoro::Task<T> task) {
    const auto failure = test::failureOf<URLFailure>(std::move(task));
    return failure ? std::optional(failure->kind()) : std::nullopt;
}

// Compared as a whole line with count(), so it has to match the driver's wording character for
// character.
const QString droppedLine = "Roku: volume keys dropped, the TV is slow to answer";

} // namespace

class TestRokuRemote : public QObject {
    Q_OBJECT
    test::LogCapture log;
    // Declared before the driver that is built with it: members are destroyed in reverse order, so
    // the clock outlives the driver.
    test::ManualClock clock;
    std::unique_ptr<FakeRokuTV> tv;
    std::unique_ptr<RokuRemote> remote;

    // Dereferences the fake, so it can't be used in a "parse" test, where tv is null.
    QStringList keysSent() const { return tv->keys(); }

private slots:
    void init() {
        log.clear();
        // The name prefix decides whether a test gets a fake. A new test that needs the TV must
        // not start with "parse", or tv stays null. currentTestFunction() gives the function's
        // name without the data row's tag.
        if (!QByteArray(QTest::currentTestFunction()).startsWith("parse")) {
            REQUIRE_PRIVATE_NETWORK();
            tv = std::make_unique<FakeRokuTV>(host);
            // A failed check here returns from init(), and Qt Test then doesn't run the test
            // function, so no test meets a fake that isn't listening.
            QVERIFY(tv->isListening());
        }
        remote = std::make_unique<RokuRemote>(host, "roku:YJ0012345678", clock);
    }
    // The driver goes first, while the TV it may still be talking to exists. Some tests have
    // already reset one of the two, and resetting an empty pointer does nothing.
    void cleanup() {
        remote.reset();
        tv.reset();
    }

    // DeviceInfo is filled in the order name, model, vendor, serial, TV flag. An empty optional in
    // the second column means the text describes no usable device.
    void parseDeviceInfo_data() {
        QTest::addColumn<QString>("xml");
        QTest::addColumn<std::optional<RokuECP::DeviceInfo>>("info");
        QTest::newRow("full")
            << "<device-info><serial-number>S1</serial-number><user-device-name>Den</user-device-name>"
               "<friendly-device-name>F</friendly-device-name><model-name>M</model-name>"
               "<vendor-name>TCL</vendor-name><is-tv>true</is-tv></device-info>"
            << std::optional(RokuECP::DeviceInfo{"Den", "M", "TCL", "S1", true});
        // Shows the fallbacks together: the device id stands in for the absent serial, name and
        // vendor become "Roku", and the model stays empty. "TRUE" yields false, so the flag is
        // compared with its letter case.
        QTest::newRow("device id, no names") << "<device-id>D1</device-id><is-tv>TRUE</is-tv>"
                                             << std::optional(RokuECP::DeviceInfo{"Roku", "", "Roku", "D1", false});
        // The name comes from the friendly name although the model stands earlier in the text: the
        // choice goes by tag, not by position. Without an is-tv tag the flag is false.
        QTest::newRow("friendly name before model") << "<serial-number>S</serial-number><model-name>M</model-name>"
                                                       "<friendly-device-name>F</friendly-device-name>"
                                                    << std::optional(RokuECP::DeviceInfo{"F", "M", "Roku", "S", false});
        // A serial tag that is present but empty settles the matter: the device id after it isn't
        // used as a substitute, and the result is no device.
        QTest::newRow("empty serial beats device id")
            << "<serial-number></serial-number><device-id>D1</device-id>" << std::optional<RokuECP::DeviceInfo>();
        QTest::newRow("neither") << "<device-info><model-name>M</model-name></device-info>"
                                 << std::optional<RokuECP::DeviceInfo>();
        // 100,000 opening brackets with no tag ever completed: the parser has to get to the end of
        // this and report no device.
        QTest::newRow("not XML") << QString(100000, u'<') << std::optional<RokuECP::DeviceInfo>();
    }
    void parseDeviceInfo() {
        QFETCH(QString, xml);
        QFETCH(std::optional<RokuECP::DeviceInfo>, info);
        QCOMPARE(RokuECP::parseDeviceInfo(xml), info);
    }

    // Seven app elements go in and six come out, because the one without an id is left out. The
    // list mixes exact and longer names with near misses of the HDMI id, so the lookups below have
    // something to choose wrongly.
    void parseApps() {
        const QString xml = "<apps><app id=\"12\" type=\"appl\">Netflix Kids</app><app type=\"appl\">No id</app>"
                            "<app id=\"13\">Netflix</app><app id=\"tvinput.hdmi2\">HDMI 2</app>"
                            "<app id=\"tvinput.hdmi\">Bare</app><app id=\"tvinput.hdmix1\">Letter</app>"
                            "<app id=\"x\">A &amp; B</app></apps>";
        const QList<RokuECP::App> apps = RokuECP::parseApps(xml);
        QCOMPARE(apps.size(), 6);
        // Names are kept as they stand in the XML: the entity is not decoded.
        QCOMPARE(apps.last(), (RokuECP::App{"x", "A &amp; B"}));
        QCOMPARE(RokuECP::findApp(TVApp::netflix, apps)->id, "13"); // the exact name first
        // With just "Netflix Kids" left in the list, the longer name is accepted as a match. The
        // exact name merely has precedence, wherever it stands.
        QCOMPARE(RokuECP::findApp(TVApp::netflix, apps.mid(0, 1))->id, "12");
        QVERIFY(!RokuECP::findApp(TVApp::youTube, apps));
        // An HDMI input needs a number after "tvinput.hdmi": "tvinput.hdmi2" gives number 2 and
        // the key InputHDMI2, while the bare id and "tvinput.hdmix1" are passed over.
        QCOMPARE(RokuECP::hdmiInputs(apps), QList<HDMIInput>({{"InputHDMI2", "tvinput.hdmi2", 2, true}}));
    }

    // ASCII letters and digits follow "Lit_" unchanged, and the other ASCII characters listed here
    // become percent escapes of their byte, such as 0x2D to %2D for the hyphen, which ordinary URL
    // encoding would leave alone.
    void parseLiteralKeys_data() {
        QTest::addColumn<QString>("character");
        QTest::addColumn<QString>("key");
        QTest::newRow("letter") << "a"
                                << "Lit_a";
        QTest::newRow("digit") << "7"
                               << "Lit_7";
        QTest::newRow("space") << " "
                               << "Lit_%20";
        QTest::newRow("hyphen") << "-"
                                << "Lit_%2D";
        QTest::newRow("slash") << "/"
                               << "Lit_%2F";
        QTest::newRow("e with acute") << "\u00e9"
                                      << "Lit_\u00e9";
        // Two code points that show as one character make a single key, and they are not composed
        // into U+00E9: the result differs from that of the row above.
        QTest::newRow("e and a combining acute") << "e\u0301"
                                                 << "Lit_e\u0301";
        // One character of two UTF-16 units, escaped as its four UTF-8 bytes F0 9F 98 80. Encoding
        // the units one by one would give something else.
        QTest::newRow("emoji") << "\U0001F600"
                               << "Lit_%F0%9F%98%80";
    }
    void parseLiteralKeys() {
        QFETCH(QString, character);
        QFETCH(QString, key);
        QCOMPARE(rokuLiteralKey(character), key);
    }

    // An empty list marks a key that this driver has nothing to send for. Such a key is not an
    // error: the test still expects the task to finish.
    void keysOnTheWire_data() {
        QTest::addColumn<TVRemoteKey>("key");
        QTest::addColumn<QStringList>("sent");
        QTest::newRow("ok") << TVRemoteKey(TVRemoteKey::Plain::ok) << QStringList{"Select"};
        // Pause and resume share one key name on the wire, so pause goes out as Play.
        QTest::newRow("pause") << TVRemoteKey(TVRemoteKey::Plain::pause) << QStringList{"Play"};
        QTest::newRow("rewind") << TVRemoteKey(TVRemoteKey::Plain::rewind) << QStringList{"Rev"};
        QTest::newRow("red") << TVRemoteKey(TVRemoteKey::Plain::red) << QStringList{};
        QTest::newRow("guide") << TVRemoteKey(TVRemoteKey::Plain::guide) << QStringList{};
        QTest::newRow("digit") << TVRemoteKey::digit(5) << QStringList{};
        QTest::newRow("end of text") << TVRemoteKey(TVRemoteKey::Plain::textEnd) << QStringList{"Enter"};
    }
    void keysOnTheWire() {
        QFETCH(TVRemoteKey, key);
        QFETCH(QStringList, sent);
        // The optional holding false is a completed send. A task that failed would not compare
        // equal to it, so ignored keys and sent ones are both held to finishing normally.
        QCOMPARE(test::resultOf(remote->sendRemoteKey(key)), std::optional(false));
        QCOMPARE(keysSent(), sent);
        // One log line per key on the wire, hence none for a key that was ignored.
        QCOMPARE(log.messages("network").size(), sent.size());
    }

    void volumeKeys() {
        QVERIFY(test::completes(remote->stepVolume(true)));
        QVERIFY(test::completes(remote->stepVolume(false)));
        QVERIFY(test::completes(remote->toggleMute()));
        QCOMPARE(keysSent(), (QStringList{"VolumeUp", "VolumeDown", "VolumeMute"}));
        QCOMPARE(log.messages("network").first(), "Roku: key VolumeUp sent");
        QCOMPARE(tv->server().requests().first().method, "POST");
        QVERIFY(tv->server().requests().first().body.isEmpty());
    }

    // The third member of the state follows the is-tv flag of the device. The second read comes
    // after the flag flips and must see it, so the driver may not answer from an earlier read.
    void keyVolumeStateFollowsWhetherItIsATV() {
        QCOMPARE(test::resultOf(remote->keyVolumeState()), std::optional(KeyVolumeState{{}, {}, true}));
        tv->isTV = false;
        QCOMPARE(test::resultOf(remote->keyVolumeState()), std::optional(KeyVolumeState{{}, {}, false}));
    }

    // Going from "hello" to "help" keeps the common start "hel", takes back two characters and
    // types "p". Sending the same text again costs no keys, since the driver compares with what it
    // typed before.
    void typingSendsOnlyTheDifference() {
        QVERIFY(test::completes(remote->updateText("hello")));
        tv->clear();
        QVERIFY(test::completes(remote->updateText("help")));
        QCOMPARE(keysSent(), (QStringList{"Backspace", "Backspace", "Lit_p"}));
        QCOMPARE(remote->typed(), "help");
        tv->clear();
        QVERIFY(test::completes(remote->updateText("help")));
        QVERIFY(keysSent().isEmpty());
        // Ending the text makes the driver forget "help". Otherwise "hi there" would keep the
        // shared "h" and begin with three Backspaces. QVERIFY on the returned optional asks
        // whether it holds a value, so a false inside it passes.
        QVERIFY(test::resultOf(remote->sendRemoteKey(TVRemoteKey::Plain::textEnd)));
        QVERIFY(test::completes(remote->updateText("hi there")));
        QCOMPARE(keysSent(),
                 (QStringList{"Enter", "Lit_h", "Lit_i", "Lit_%20", "Lit_t", "Lit_h", "Lit_e", "Lit_r", "Lit_e"}));
    }

    // Typed characters never reach the log.
    void typedCharactersStayOutOfTheLog() {
        // Two characters give two identical lines, each naming a length of 1 in place of the
        // character itself.
        QVERIFY(test::completes(remote->updateText("pw")));
        QCOMPARE(log.messages("network"),
                 (QStringList{"Roku: key Lit_ (1 character) sent", "Roku: key Lit_ (1 character) sent"}));
    }

    // A key that fails ends the typing; what the driver remembers is what the TV took, so the next
    // text is typed against the field as it really is.
    void aFailedKeyLeavesTypedAtWhatTheTVReceived() {
        QVERIFY(test::completes(remote->updateText("abc")));
        tv->clear();
        // The fake counts keys from its start, and clear() does not restart the count. From "abc"
        // to "abxyz" the keys are Backspace, x, y, z: Backspace is the fourth key, and the failing
        // fifth is Lit_x.
        tv->failingKey = 3 + 2; // "abc" took three; the second key of the next text fails
        QCOMPARE(errorText(remote->sendRemoteKey(TVRemoteKey::text("abxyz"))),
                 errorMessage(URLError::badServerResponse));
        QCOMPARE(keysSent(), QStringList{"Backspace"});
        // Backspace arrived and Lit_x did not, so the field holds "ab". Remembering "abc" or
        // "abxyz" here would make the next difference wrong.
        QCOMPARE(remote->typed(), "ab");
        tv->clear();
        // Starting from "ab" there is nothing to take back, so x, y and z go out without a
        // Backspace. The failing count has passed by now.
        QVERIFY(test::completes(remote->updateText("abxyz")));
        QCOMPARE(keysSent(), (QStringList{"Lit_x", "Lit_y", "Lit_z"}));
        QCOMPARE(remote->typed(), "abxyz");
    }

    void appLaunch() {
        QVERIFY(test::resultOf(remote->sendRemoteKey(TVRemoteKey::app(TVApp::youTube))));
        QCOMPARE(tv->launches(), QStringList{"837"});
        // The list is replaced between two launches, and the second launch has to find its id in
        // the new one. "Netflix Kids" is opened because no exact "Netflix" is there.
        tv->apps = {{"12", "Netflix Kids"}};
        QVERIFY(test::resultOf(remote->sendRemoteKey(TVRemoteKey::app(TVApp::netflix))));
        QCOMPARE(tv->launches().last(), "12");
        QCOMPARE(errorText(remote->sendRemoteKey(TVRemoteKey::app(TVApp::primeVideo))),
                 "This app isn't installed on the TV.");
        QVERIFY(log.messages("network").isEmpty());
    }

    // An app id from the TV is one path segment, whatever it holds.
    void anAppIDStaysOneSegment() {
        // Put into the path unescaped, this id would climb out of /launch/ and press Home, with
        // the rest read as query and fragment. Slash, question mark and hash must all be escaped.
        tv->apps = {{"../keypress/Home?x#y", "Netflix"}};
        QVERIFY(test::resultOf(remote->sendRemoteKey(TVRemoteKey::app(TVApp::netflix))));
        QCOMPARE(tv->server().requests().last().path, "/launch/..%2Fkeypress%2FHome%3Fx%23y");
        // Two dots hold nothing to escape, yet as a whole segment they mean the parent directory.
        // The id is therefore refused as a bad URL after the list was read and before a launch is
        // sent.
        tv->apps = {{"..", "Netflix"}};
        tv->clear();
        QCOMPARE(errorText(remote->sendRemoteKey(TVRemoteKey::app(TVApp::netflix))), errorMessage(URLError::badURL));
        QCOMPARE(tv->server().requests().size(), 1); // the apps list alone
        QVERIFY(tv->keys().isEmpty());
    }

    // The rows rely on the inputs in the fake's own app list: 1 leads to 2, and 3 wraps round to
    // 1. An empty optional is a TV with no app in front, where the cycle starts at the first
    // input.
    void nextInput_data() {
        QTest::addColumn<std::optional<QString>>("active");
        QTest::addColumn<QStringList>("sent");
        QTest::newRow("from HDMI 1") << std::optional<QString>("tvinput.hdmi1") << QStringList{"InputHDMI2"};
        QTest::newRow("from the last") << std::optional<QString>("tvinput.hdmi3") << QStringList{"InputHDMI1"};
        QTest::newRow("from the home screen") << std::optional<QString>() << QStringList{"InputHDMI1"};
    }
    void nextInput() {
        QFETCH(std::optional<QString>, active);
        QFETCH(QStringList, sent);
        tv->activeApp = active;
        QVERIFY(test::resultOf(remote->sendRemoteKey(TVRemoteKey::Plain::nextInput)));
        QCOMPARE(keysSent(), sent);
    }

    // The store may drop the driver while a key waits on the TV: the operation ends there,
    // cancelled, and nothing of it counts as sent.
    void aRemoteDroppedMidwaySendsNothingMore_data() {
        // The rows differ in what would follow the first request: a look-up and then a key or a
        // launch, a second character, or nothing more.
        QTest::addColumn<TVRemoteKey>("key");
        QTest::newRow("next input") << TVRemoteKey(TVRemoteKey::Plain::nextInput);
        QTest::newRow("app") << TVRemoteKey::app(TVApp::netflix);
        QTest::newRow("text") << TVRemoteKey::text("ab");
        QTest::newRow("one key") << TVRemoteKey(TVRemoteKey::Plain::home);
    }
    void aRemoteDroppedMidwaySendsNothingMore() {
        QFETCH(TVRemoteKey, key);
        // Destroys the driver from inside the fake's signal, while the key's task is suspended on
        // the reply. The task must then finish without touching the driver's members.
        connect(&tv->server(), &FakeHTTPServer::requestReceived, this, [this] { remote.reset(); });
        QCOMPARE(urlFailureOf(remote->sendRemoteKey(key)), std::optional(URLError::cancelled));
        QCOMPARE(tv->server().requests().size(), 1);
        QVERIFY(tv->launches().isEmpty());
        QVERIFY(log.messages("network").isEmpty());
    }

    // Presses waiting for their turn go with their remote.
    void waitingPressesEndWithTheirRemote() {
        connect(&tv->server(), &FakeHTTPServer::requestReceived, this, [this] { remote.reset(); });
        // QCoro tasks start running when called, so the first press already holds the wire when
        // the mute is made and has to wait.
        QCoro::Task<> first = remote->stepVolume(true);
        QCoro::Task<> second = remote->toggleMute();
        // The waiting press is awaited first: it has to end by itself, without depending on
        // someone awaiting the press ahead of it. The fake did receive VolumeUp, although its
        // caller is told it was cancelled.
        QCOMPARE(urlFailureOf(std::move(second)), std::optional(URLError::cancelled));
        QCOMPARE(urlFailureOf(std::move(first)), std::optional(URLError::cancelled));
        QCOMPARE(tv->keys(), QStringList{"VolumeUp"});
        QVERIFY(log.messages("network").isEmpty());
    }

    // A Roku answers one request after another. A held volume key on a slow one keeps a single
    // request on the wire, so none waits out its time-out on the TV; the steps that waited more
    // than a second for their turn are dropped, logged once, and a mute and a read of the device
    // behind them still go.
    void aBurstOnASlowRokuKeepsOneRequestOnTheWire() {
        // The delay is real time and keeps a request unanswered while the others queue. The
        // driver's one-second limit is measured on the manual clock instead, so a slow machine
        // doesn't change how many steps are dropped.
        tv->server().setDelay(300ms);
        tv->server().setAnswersInTurn(true);
        // Each request takes the TV 0.4 s on the remote's clock.
        connect(&tv->server(), &FakeHTTPServer::requestReceived, this, [this] { clock.advance(400ms); });
        std::vector<QCoro::Task<>> presses;
        // The tasks are collected without awaiting them, so the 20 steps, the mute and the read
        // are all waiting together.
        for (int press = 0; press < 20; ++press)
            presses.push_back(remote->stepVolume(true));
        presses.push_back(remote->toggleMute());
        QCoro::Task<KeyVolumeState> state = remote->keyVolumeState();
        int failed = 0;
        for (QCoro::Task<> &press : presses)
            failed += test::completes(std::move(press)) ? 0 : 1;
        // A dropped step completes like a sent one: 17 of the 20 never reach the TV, and none of
        // them fails.
        QCOMPARE(failed, 0);
        QCOMPARE(test::resultOf(std::move(state)), std::optional(KeyVolumeState{{}, {}, true}));
        QCOMPARE(tv->server().mostUnanswered(), 1);
        // Sent at 0, 0.4 and 0.8 s; at 1.2 s the remaining steps had waited too long.
        QCOMPARE(tv->keys(), (QStringList{"VolumeUp", "VolumeUp", "VolumeUp", "VolumeMute"}));
        const QStringList lines = log.messages("network");
        QCOMPARE(lines.count("Roku: key VolumeUp sent"), 3);
        QCOMPARE(lines.count(droppedLine), 1);
        // Three volume steps, one line for the dropped ones and one for the mute. The device read
        // adds no line.
        QCOMPARE(lines.size(), 3 + 1 + 1);
    }

    // Once the remote is idle, a later slow spell is logged again; steps that find the wire free
    // are never dropped.
    void eachSlowSpellIsLoggedOnce() {
        // Each request takes 1.5 s on the clock. The first step of a spell finds the wire free and
        // is sent; the second has then waited longer than a second and is dropped.
        connect(&tv->server(), &FakeHTTPServer::requestReceived, this, [this] { clock.advance(1500ms); });
        for (int spell = 0; spell < 2; ++spell) {
            QCoro::Task<> first = remote->stepVolume(false);
            QCoro::Task<> second = remote->stepVolume(false);
            // Both tasks are finished before the next round, which leaves the driver idle.
            // Overlapping rounds would count as one spell and give one line.
            QVERIFY(test::completes(std::move(first)));
            QVERIFY(test::completes(std::move(second)));
        }
        QCOMPARE(tv->keys(), (QStringList{"VolumeDown", "VolumeDown"}));
        QCOMPARE(log.messages("network").count(droppedLine), 2);
    }

    void noInputToSwitchTo() {
        tv->apps = {{"12", "Netflix"}};
        QCOMPARE(errorText(remote->sendRemoteKey(TVRemoteKey::Plain::nextInput)),
                 "There's no other HDMI input to switch to.");
    }

    // Both 401 and 403 are told to the user as control being disabled on the TV, while a 500 stays
    // a general bad response.
    void refusals_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("limited mode") << 403 << errorMessage(RokuError::controlDisabled);
        QTest::newRow("unauthorised") << 401 << errorMessage(RokuError::controlDisabled);
        QTest::newRow("server error") << 500 << errorMessage(URLError::badServerResponse);
    }
    void refusals() {
        QFETCH(int, status);
        QFETCH(QString, message);
        tv->setReply("/keypress/Home", FakeHTTPServer::Reply{status, {}});
        QCOMPARE(errorText(remote->sendRemoteKey(TVRemoteKey::Plain::home)), message);
        QVERIFY(log.messages("network").isEmpty());
    }

    // None of these replies may turn into a device. The endless and the 3 MiB bodies are given up
    // as unparsable, which is a different error from the time-out of a silent TV.
    void hostileDeviceInfo_data() {
        QTest::addColumn<FakeHTTPServer::Reply>("reply");
        QTest::addColumn<QString>("message");
        QTest::newRow("endless") << FakeHTTPServer::Reply::endless() << errorMessage(URLError::cannotParseResponse);
        QTest::newRow("huge") << FakeHTTPServer::Reply{200, QByteArray(3 * 1024 * 1024, 'x')}
                              << errorMessage(URLError::cannotParseResponse);
        QTest::newRow("silent") << FakeHTTPServer::Reply::silence() << errorMessage(URLError::timedOut);
        QTest::newRow("closed") << FakeHTTPServer::Reply::close() << errorMessage(URLError::networkConnectionLost);
        // What came before the close would read as a device without a volume, or as no TV.
        const FakeHTTPServer::Reply whole{200, "<device-info><serial-number>YJ0012345678</serial-number>"
                                               "<user-device-name>Den</user-device-name><is-tv>true</is-tv>"
                                               "</device-info>"};
        // 20 bytes end inside the serial's opening tag. The lost connection has to be reported
        // before anything is parsed.
        QTest::newRow("cut before the serial")
            << FakeHTTPServer::Reply::cut(whole, 20) << errorMessage(URLError::networkConnectionLost);
        // Everything but the TV flag has arrived here, so parsing the fragment would succeed with
        // the flag false.
        QTest::newRow("cut before is-tv") << FakeHTTPServer::Reply::cut(whole, whole.body.indexOf("<is-tv>"))
                                          << errorMessage(URLError::networkConnectionLost);
        // A complete reply with status 200 that yields no device, so the error speaks of missing
        // volume control, not of the connection.
        QTest::newRow("not XML") << FakeHTTPServer::Reply{200, "{\"serial\":1}"}
                                 << errorMessage(TVError::noVolumeControl);
    }
    void hostileDeviceInfo() {
        QFETCH(FakeHTTPServer::Reply, reply);
        QFETCH(QString, message);
        tv->setReply("/query/device-info", reply);
        const auto failure = test::failureOf(RokuECP::fetchDeviceInfo(host));
        QVERIFY(failure);
        QCOMPARE(failure->message(), message);
    }

    void fetchDeviceInfoNeedsTheOpenPort() {
        // Dropping the fake closes its port, so the connection itself is refused.
        tv.reset();
        const auto failure = test::failureOf<URLFailure>(RokuECP::fetchDeviceInfo(host));
        QVERIFY(failure);
        QCOMPARE(failure->kind(), URLError::cannotConnectToHost);
    }

    // Nothing but an address or a name may stand where the host goes.
    void hostsThatAreNoHostNames_data() {
        QTest::addColumn<QString>("badHost");
        QTest::newRow("with a port") << "127.0.0.1:80";
        // With the port and path appended, the hash would turn them into a fragment and leave
        // /keypress/Home as the request.
        QTest::newRow("with a path") << "127.0.0.1/keypress/Home#";
        QTest::newRow("with a user") << "me@127.0.0.1";
        QTest::newRow("empty") << "";
    }
    void hostsThatAreNoHostNames() {
        QFETCH(QString, badHost);
        RokuRemote elsewhere(badHost, "roku:x");
        QCOMPARE(errorText(elsewhere.sendRemoteKey(TVRemoteKey::Plain::home)), errorMessage(URLError::badURL));
        const auto failure = test::failureOf<URLFailure>(RokuECP::fetchDeviceInfo(badHost));
        QVERIFY(failure);
        QCOMPARE(failure->kind(), URLError::badURL);
        // The bad hosts contain the fake's own address, so a request that slipped through could
        // show up here. Refusal has to come before anything is sent.
        QVERIFY(tv->server().requests().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestRokuRemote)
#include "tst_RokuRemote.moc"
