/*
 * Runs the Sony BRAVIA client against a fake TV on the loopback address and checks both what the
 * caller gets and what the TV received. The tests named parse work on request and reply bytes
 * alone, while the others start a FakeSonyTV in init, send requests through SonyBravia or
 * SonyBraviaControl, then read the fake's recorded calls. A Link without a fingerprint goes over
 * plain HTTP and one with a fingerprint over HTTPS, and several tests compare the two. Tests
 * change the TV by giving it a standing reply, a new handler or another certificate, and since
 * init builds a new fake each time, no such change reaches the next test.
 */
#include "Platform/URLError.h"
#include "TVKit/PinnedHTTPS.h"
#include "TVKit/Sony/SonyBravia.h"
#include "TVKit/Sony/SonyBraviaControl.h"
#include "TVKit/Sony/SonyError.h"
#include "TVKit/TVError.h"
#include "support/Await.h"
#include "support/FakeSonyTV.h"
#include "support/LogCapture.h"
#include "support/PrivateNetwork.h"

#include <QJsonDocument>
#include <QtTest>

using namespace halvorane;
using test::FakeHTTPServer;
using test::FakeSonyTV;
using test::TestCertificate;

namespace {

const QString host = "127.0.0.1";
// With no fingerprint the link stands for plain HTTP; pinned() gives the HTTPS counterpart for the
// same host.
const SonyBravia::Link plain{host, std::nullopt};

// Runs the task to its end and turns its outcome into text. A task that succeeds gives "(no
// error)", so a comparison with an expected message fails readably instead of reading an empty
// optional.
template <typename T>
QString errorText(QCoro::Task<T> task) {
    const auto failure = test::failureOf(std::move(task));
    return failure ? failure->message() : QString("(no error)");
}

FakeHTTPServer::Reply json(const QByteArray &body, int status = 200) { return {status, body, "application/json"}; }

} // namespace

// The certificates are made once and shared by all tests, while the fake TV and the captured log
// start afresh for each test function and data row.
class TestSonyBravia : public QObject {
    Q_OBJECT
    TestCertificate certificate = TestCertificate::make("BRAVIA");
    // Stands in for a TV whose certificate is not the one pinned() was made from.
    TestCertificate other = TestCertificate::make("Another BRAVIA");
    test::LogCapture log;
    // Held by pointer so that a test can take the TV away or replace it midway. Call reset()
    // before assigning a new one: make_unique runs before the old object is destroyed, so both
    // would otherwise want the same address at once.
    std::unique_ptr<FakeSonyTV> tv;

    // The fingerprint comes from the certificate that init gives the TV, so this link matches the
    // default fake and not one started with the other certificate.
    SonyBravia::Link pinned() const { return {host, certificateFingerprint(certificate.certificate)}; }

private slots:
    // A failure here makes Qt Test skip the whole class, so no test runs with a null certificate.
    void initTestCase() { QVERIFY(!certificate.certificate.isNull() && !other.certificate.isNull()); }

    void init() {
        log.clear();
        // The name decides: a test function starting with "parse" gets no TV, and tv stays null in
        // it. A test that needs the network must not take that prefix.
        if (QByteArray(QTest::currentTestFunction()).startsWith("parse"))
            return;
        REQUIRE_PRIVATE_NETWORK();
        tv = std::make_unique<FakeSonyTV>(host, &certificate);
        QVERIFY(tv->isListening());
    }
    // Qt Test calls this after a failed test too, so a TV left by one row is gone before init
    // starts the next.
    void cleanup() { tv.reset(); }

    void parseRequestBodies() {
        // The text can be compared byte for byte because the keys come in alphabetical order: id,
        // method, params, version.
        QCOMPARE(SonyBravia::rpcBody("getVolumeInformation", {}),
                 R"({"id":1,"method":"getVolumeInformation","params":[],"version":"1.0"})");
        // The slash is expected as \/, which JSON reads as the same character.
        QCOMPARE(SonyBravia::rpcBody("setPlayContent", QJsonArray{QJsonObject{{"uri", "extInput:hdmi/1"}}}),
                 R"({"id":1,"method":"setPlayContent","params":[{"uri":"extInput:hdmi\/1"}],"version":"1.0"})");
        QCOMPARE(SonyBravia::irccBody("AAAAAQAAAAEAAAB0Aw=="),
                 R"(<?xml version="1.0"?><s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/" )"
                 R"(s:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/"><s:Body>)"
                 R"(<u:X_SendIRCC xmlns:u="urn:schemas-sony-com:service:IRCC:1"><IRCCCode>AAAAAQAAAAEAAAB0Aw==)"
                 R"(</IRCCCode></u:X_SendIRCC></s:Body></s:Envelope>)");
        // A code from the TV's list cannot add elements to the envelope.
        QVERIFY(
            SonyBravia::irccBody("</IRCCCode><x>&").contains("<IRCCCode>&lt;/IRCCCode&gt;&lt;x&gt;&amp;</IRCCCode>"));
        // An empty code still gives an opening and a closing tag, not a self-closed element.
        QVERIFY(SonyBravia::irccBody("").contains("<IRCCCode></IRCCCode>"));
    }

    // An empty outcome means that the reply is accepted; otherwise it is the message of the error
    // thrown.
    void parseReplies_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("result") << QByteArray(R"({"result":[1,"a"],"id":1})") << 200 << "";
        // The body alone would be accepted, so this row shows that the HTTP status is judged
        // first.
        QTest::newRow("403, any body") << QByteArray(R"({"result":[]})") << 403 << errorMessage(SonyError::keyRefused);
        QTest::newRow("401") << QByteArray("x") << 401 << errorMessage(SonyError::keyRefused);
        QTest::newRow("error 403") << QByteArray(R"({"error":[403,"Forbidden"]})") << 200
                                   << errorMessage(SonyError::keyRefused);
        QTest::newRow("not power-on") << QByteArray(R"({"error":[7,"not power-on"]})") << 200
                                      << errorMessage(SonyError::turnedOff);
        // The text wins over the number, and it is found even as the third element of the error
        // list.
        QTest::newRow("not power-on beats 403")
            << QByteArray(R"({"error":[403,"x","not power-on"]})") << 200 << errorMessage(SonyError::turnedOff);
        QTest::newRow("screen off") << QByteArray(R"({"error":[40005,"Display Is Turned off"]})") << 200
                                    << errorMessage(SonyError::screenOff);
        QTest::newRow("TV error") << QByteArray(R"({"error":[12,"Unsupported"]})") << 200
                                  << "The TV answered with error 12 Unsupported.";
        // With no text the message keeps the space before its full stop.
        QTest::newRow("TV error without text")
            << QByteArray(R"({"error":[12]})") << 200 << "The TV answered with error 12 .";
        // An error list that doesn't start with a number is passed over, and the result beside it
        // counts.
        QTest::newRow("error of another shape") << QByteArray(R"({"error":["x"],"result":[]})") << 200 << "";
        QTest::newRow("500, not JSON") << QByteArray("<html>") << 500 << errorMessage(SonyError::unexpectedReply);
        // A well-formed result doesn't rescue a reply with a failing status.
        QTest::newRow("500 with a result")
            << QByteArray(R"({"result":[]})") << 500 << errorMessage(SonyError::unexpectedReply);
        QTest::newRow("result a number") << QByteArray(R"({"result":5})") << 200
                                         << errorMessage(SonyError::unexpectedReply);
        QTest::newRow("an array") << QByteArray("[1]") << 200 << errorMessage(SonyError::unexpectedReply);
        QTest::newRow("truncated") << QByteArray(R"({"result":[)") << 200 << errorMessage(SonyError::unexpectedReply);
    }
    void parseReplies() {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, outcome);
        // Stays empty when parseReply throws nothing, which is what the accepted rows expect.
        QString seen;
        try {
            SonyBravia::parseReply(body, status);
        } catch (const Error &error) {
            seen = error.message();
        }
        QCOMPARE(seen, outcome);
    }

    void volumeOverPlainHTTP() {
        SonyBraviaControl control(plain, "0000");
        QCOMPARE(test::resultOf(control.readVolume()), std::optional<qint64>(20)); // the speaker, not the headphones
        // Volumes are held to 0 to 100: 250 arrives at the TV as 100, and -3 below as 0.
        QVERIFY(test::completes(control.writeVolume(250)));
        QCOMPARE(tv->speakerVolume, 100);
        QVERIFY(test::completes(control.writeVolume(-3)));
        QCOMPARE(tv->speakerVolume, 0);
        QVERIFY(test::completes(control.writeMute(true)));
        QCOMPARE(test::resultOf(control.readMute()), std::optional(true));
        // Request 0 was the first readVolume, so index 1 is the write of 250. Its body carries the
        // limited value, and as the text "100" rather than a number.
        const FakeHTTPServer::Request write = tv->http()->requests().at(1);
        QCOMPARE(write.path, "/sony/audio");
        QCOMPARE(write.headers.value("x-auth-psk"), "0000");
        QCOMPARE(write.headers.value("content-type"), "application/json");
        QCOMPARE(write.body, R"({"id":1,"method":"setAudioVolume","params":[{"target":"speaker","volume":"100"}],)"
                             R"("version":"1.0"})");
        QCOMPARE(tv->https()->requests().size(), 0);
    }

    // The outcome is the volume and the mute state as one text, such as "9 false", or the error's
    // message.
    void volumeLists_data() {
        QTest::addColumn<QByteArray>("result");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("headphones, then speaker")
            << QByteArray(
                   R"([[{"target":"headphone","volume":3,"mute":true},{"target":"speaker","volume":9,"mute":false}]])")
            << "9 false";
        // Without a speaker entry the headphone's values are taken instead of failing.
        QTest::newRow("no speaker") << QByteArray(R"([[{"target":"headphone","volume":3,"mute":true}]])") << "3 true";
        QTest::newRow("no mute") << QByteArray(R"([[{"target":"speaker","volume":9}]])")
                                 << errorMessage(SonyError::unexpectedReply);
        // Text is refused when reading, although setAudioVolume itself sends the volume as text.
        QTest::newRow("volume as text") << QByteArray(R"([[{"target":"speaker","volume":"9","mute":false}]])")
                                        << errorMessage(SonyError::unexpectedReply);
        QTest::newRow("empty list") << QByteArray("[[]]") << errorMessage(SonyError::unexpectedReply);
        QTest::newRow("not a list") << QByteArray(R"([{"volume":1}])") << errorMessage(SonyError::unexpectedReply);
    }
    void volumeLists() {
        QFETCH(QByteArray, result);
        QFETCH(QString, outcome);
        tv->setStandingReply("getVolumeInformation", json(R"({"result":)" + result + "}"));
        QString seen;
        try {
            const auto info = test::await(SonyBravia::volumeInformation(plain, std::nullopt));
            seen = QString::number(info.volume) + (info.mute ? " true" : " false");
        } catch (const Error &error) {
            seen = error.message();
        }
        QCOMPARE(seen, outcome);
        QVERIFY(!tv->calls().last().psk); // no key asked, none sent
    }

    void systemInformation() {
        // An empty cid is passed over and the serial becomes the identifier. The missing model
        // gives an empty string, not an error.
        tv->setStandingReply("getSystemInformation", json(R"({"result":[{"cid":"","serial":"ABC123"}]})"));
        const auto info = test::resultOf(SonyBravia::systemInformation(plain, QString()));
        QVERIFY(info);
        QCOMPARE(info->identifier, "ABC123");
        QCOMPARE(info->model, "");
        QCOMPARE(tv->calls().last().psk, std::optional<QByteArray>("")); // sent, though empty
        // Nothing is left to identify the TV by: cid and macAddr are empty and the serial is a
        // number, not text.
        tv->setStandingReply("getSystemInformation", json(R"({"result":[{"cid":"","serial":7,"macAddr":""}]})"));
        QCOMPARE(errorText(SonyBravia::systemInformation(plain, QString("0000"))),
                 errorMessage(SonyError::unexpectedReply));
    }

    void remoteControllerInfo() {
        const auto codes = test::resultOf(SonyBravia::remoteControllerInfo(plain, "0000"));
        QVERIFY(codes);
        QCOMPARE(codes->value("Num5"), "AAAAAQAAAAEAAAAEAw==");
        // A reply without the list of codes is an error, not an empty map.
        tv->setStandingReply("getRemoteControllerInfo", json(R"({"result":[{"bundled":true}]})"));
        QCOMPARE(errorText(SonyBravia::remoteControllerInfo(plain, "0000")), errorMessage(SonyError::unexpectedReply));
    }

    void inputsAndApps() {
        tv->inputs = {{2, true}};
        // Of five inputs the cec and composite ones are dropped. A port that is absent or not a
        // number, as in port=x, becomes 0, and a connection that is absent or not a boolean counts
        // as false.
        tv->setStandingReply("getCurrentExternalInputsStatus",
                             json(R"({"result":[[{"uri":"extInput:hdmi?port=2","connection":true},)"
                                  R"({"uri":"extInput:cec?type=player&port=2"},{"uri":"extInput:composite?port=1"},)"
                                  R"({"uri":"extInput:hdmi"},{"uri":"extInput:hdmi?port=x","connection":"yes"}]]})"));
        const auto inputs = test::resultOf(SonyBravia::externalInputs(plain, "0000"));
        QCOMPARE(inputs, std::optional(QList<HDMIInput>{{"extInput:hdmi?port=2", "extInput:hdmi?port=2", 2, true},
                                                        {"extInput:hdmi", "extInput:hdmi", 0, false},
                                                        {"extInput:hdmi?port=x", "extInput:hdmi?port=x", 0, false}}));
        // Unlike the remote codes, an answer without a usable app list gives an empty list.
        tv->setStandingReply("getApplicationList", json(R"({"result":[{"x":1}]})"));
        QCOMPARE(test::resultOf(SonyBravia::applicationList(plain, "0000")), std::optional(QList<SonyBravia::App>()));
        tv->setStandingReply("getPlayingContentInfo", FakeHTTPServer::Reply::endless());
        // The outer optional says that the task succeeded, the inner one that no URI is known.
        // Even an endless reply ends that way here, while interfaceInformation reports it as an
        // error.
        QCOMPARE(test::resultOf(SonyBravia::playingContentURI(plain, "0000")),
                 std::make_optional(std::optional<QString>()));
    }

    void hostileReplies_data() {
        QTest::addColumn<FakeHTTPServer::Reply>("reply");
        QTest::addColumn<QString>("message");
        // Reading must stop by itself here, and the outcome is a reply not understood, not a
        // timeout.
        QTest::newRow("endless") << FakeHTTPServer::Reply::endless() << errorMessage(SonyError::unexpectedReply);
        QTest::newRow("huge") << json(QByteArray(2 * 1024 * 1024, '[')) << errorMessage(SonyError::unexpectedReply);
        QTest::newRow("deeply nested") << json(QByteArray(100000, '[')) << errorMessage(SonyError::unexpectedReply);
        QTest::newRow("silent") << FakeHTTPServer::Reply::silence() << errorMessage(URLError::timedOut);
        // A reply that ends early is told apart from one that arrives whole but can't be
        // understood.
        QTest::newRow("cut short") << FakeHTTPServer::Reply::cut(json(R"({"result":[{"interfaceVersion":"6.0.0"}]})"),
                                                                 12)
                                   << errorMessage(URLError::networkConnectionLost);
        QTest::newRow("wrong types") << json(R"({"result":[{"interfaceVersion":6}]})")
                                     << errorMessage(SonyError::unexpectedReply);
    }
    void hostileReplies() {
        QFETCH(FakeHTTPServer::Reply, reply);
        QFETCH(QString, message);
        // The standing reply serves both requests below, so HTTP and HTTPS must end in the same
        // message.
        tv->setStandingReply("getInterfaceInformation", reply);
        QCOMPARE(errorText(SonyBravia::interfaceInformation(plain)), message);
        QCOMPARE(errorText(SonyBravia::interfaceInformation(pinned())), message);
    }

    void identifyOverHTTPS() {
        const auto found = test::resultOf(SonyBravia::identify(host));
        QVERIFY(found);
        // identify starts from a bare host and returns a link pinned to the certificate that the
        // TV showed.
        QCOMPARE(found->link, pinned());
        QCOMPARE(found->modelName, "KD-55X85J");
        QCOMPARE(found->interfaceVersion, "6.0.0");
        // One HTTPS call without a key is enough; plain HTTP isn't tried once that has answered.
        QCOMPARE(tv->calls().size(), 1);
        QVERIFY(tv->calls().first().secure);
        QVERIFY(!tv->calls().first().psk);
        QVERIFY(log.messages("network").isEmpty());
    }

    void identifyWithout443() {
        tv.reset();
        // Built without a certificate, so HTTPS finds no answer and identify settles for the plain
        // link. Nothing is logged in this case, unlike when HTTPS answers with something not
        // understood.
        tv = std::make_unique<FakeSonyTV>(host);
        const auto found = test::resultOf(SonyBravia::identify(host));
        QVERIFY(found);
        QCOMPARE(found->link, plain);
        QVERIFY(log.messages("network").isEmpty());
    }

    void identifyFallsBackWhenHTTPSIsNotUnderstood() {
        // Replaces the HTTPS side alone. Its result lacks the interface fields, so identify moves
        // on to HTTP, which still answers as usual, and logs the reason once.
        tv->https()->setHandler([](const FakeHTTPServer::Request &) { return json(R"({"result":[{}]})"); });
        const auto found = test::resultOf(SonyBravia::identify(host));
        QVERIFY(found);
        QCOMPARE(found->link, plain);
        QCOMPARE(log.messages("network"),
                 QStringList{"Sony: HTTPS didn't answer at 127.0.0.1: The TV's answer wasn't understood."});
    }

    void identifyWithNeitherPort() {
        tv.reset();
        QCOMPARE(errorText(SonyBravia::identify(host)), errorMessage(URLError::cannotConnectToHost));
    }

    // A pinned TV is asked over HTTPS alone, whatever happens there.
    void aPinnedLinkNeverFallsBackToHTTP() {
        QCOMPARE(test::resultOf(SonyBravia::interfaceInformation(pinned()))->interfaceVersion, "6.0.0");
        SonyBraviaControl control(pinned(), "0000");
        QCOMPARE(test::resultOf(control.readVolume()), std::optional<qint64>(20));
        QVERIFY(test::completes(SonyBravia::sendIRCC(pinned(), "0000", "AAAAAQAAAAEAAAB0Aw==")));
        // Counts connections rather than requests, so even one opened and left unused would fail
        // the test.
        QCOMPARE(tv->http()->connectionsAccepted(), 0);
        tv.reset();
        tv = std::make_unique<FakeSonyTV>(host, &other, true);
        // The control was made with the first certificate's fingerprint and keeps it, so the TV
        // now at the same address is refused.
        QCOMPARE(errorText(control.readVolume()), errorMessage(TVError::certificateChanged));
        QCOMPARE(errorText(SonyBravia::interfaceInformation(pinned())), errorMessage(TVError::certificateChanged));
        // The refusal comes before any call is sent, so the key "0000" never reaches this TV.
        QVERIFY(tv->calls().isEmpty());
    }

    void irccRequest() {
        QVERIFY(test::completes(SonyBravia::sendIRCC(plain, "0000", "AAAAAQAAAAEAAAB0Aw==")));
        const FakeHTTPServer::Request sent = tv->http()->requests().last();
        QCOMPARE(sent.path, "/sony/ircc");
        // The quotation marks are part of the header's value.
        QCOMPARE(sent.headers.value("soapaction"), "\"urn:schemas-sony-com:service:IRCC:1#X_SendIRCC\"");
        QCOMPARE(sent.headers.value("content-type"), "text/xml; charset=UTF-8");
        QCOMPARE(sent.headers.value("x-auth-psk"), "0000");
        QCOMPARE(sent.body, SonyBravia::irccBody("AAAAAQAAAAEAAAB0Aw=="));
        QCOMPARE(tv->irccCodes, QStringList{"AAAAAQAAAAEAAAB0Aw=="});
    }

    void irccPaths() {
        // The fake now answers the upper-case path alone, so the lower-case one is tried first and
        // /sony/IRCC second: two requests for one key press.
        tv->upperCaseIRCCOnly = true;
        QVERIFY(test::completes(SonyBravia::sendIRCC(plain, "0000", "A")));
        QCOMPARE(tv->http()->requests().size(), 2);
        QCOMPARE(tv->http()->requests().last().path, "/sony/IRCC");
        // Both paths now fail, which adds two requests to the earlier two, and the error names the
        // status.
        tv->http()->setHandler([](const FakeHTTPServer::Request &) { return FakeHTTPServer::Reply{404, {}}; });
        QCOMPARE(errorText(SonyBravia::sendIRCC(plain, "0000", "A")),
                 "The TV answered with error 404 for the remote key.");
        QCOMPARE(tv->http()->requests().size(), 4);
        QCOMPARE(errorText(SonyBravia::sendIRCC(plain, "1111", "A")),
                 "The TV answered with error 404 for the remote key.");
        // A 403 is reported as a refused key, not as an unknown path.
        tv->http()->setHandler([](const FakeHTTPServer::Request &) { return FakeHTTPServer::Reply{403, {}}; });
        QCOMPARE(errorText(SonyBravia::sendIRCC(plain, "1111", "A")), errorMessage(SonyError::keyRefused));
    }

    // Outside text changes neither where a request goes nor what it says.
    void outsideText_data() {
        QTest::addColumn<QString>("badHost");
        QTest::addColumn<QString>("key");
        QTest::newRow("host with a port") << "127.0.0.1:8080"
                                          << "0000";
        QTest::newRow("host with a path") << "127.0.0.1/sony/x?"
                                          << "0000";
        QTest::newRow("host with a user") << "0000@127.0.0.1"
                                          << "0000";
        // The host is good in this row, so the two calls that take the key must fail because of
        // the key itself.
        QTest::newRow("key with a line break") << host << "0000\r\nX-Other: 1";
    }
    void outsideText() {
        QFETCH(QString, badHost);
        QFETCH(QString, key);
        const SonyBravia::Link link{badHost, std::nullopt};
        QVERIFY(test::failureOf(SonyBravia::setAudioVolume(link, key, 5)));
        QVERIFY(test::failureOf(SonyBravia::sendIRCC(link, key, "A")));
        // This call takes no key, so in the row with the line break it is the pin, which isn't the
        // TV's, that makes it fail.
        QVERIFY(test::failureOf(SonyBravia::interfaceInformation(SonyBravia::Link{badHost, QString("sha256:00")})));
        // Failing isn't enough: the TV must not have received a single call.
        QVERIFY(tv->calls().isEmpty());
    }
};

// Provides an event loop for the sockets without needing a display.
QTEST_GUILESS_MAIN(TestSonyBravia)
#include "tst_SonyBravia.moc"
