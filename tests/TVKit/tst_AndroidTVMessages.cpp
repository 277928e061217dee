/*
 * Checks the byte form of the Android TV pairing and remote messages in both directions, and the
 * pure functions around them, without a network. Builders are compared with hand-written bytes,
 * and the same kind of bytes is given to the decoders, whose results are compared as values. The
 * fake TV's messages are held to such bytes too, so tests that talk to it rest on the same format.
 * The code checks compute their own SHA-256 digest instead of asking the program for it. Each slot
 * with a _data partner runs once per row of that partner.
 */
#include "TVKit/AndroidTV/AndroidTVError.h"
#include "TVKit/AndroidTV/AndroidTVPairingMessages.h"
#include "TVKit/AndroidTV/AndroidTVRemoteMessages.h"
#include "TVKit/AndroidTV/ProtoWire.h"
#include "support/FakeAndroidTV.h"

#include <QCryptographicHash>
#include <QtTest>

using namespace halvorane;
using namespace halvorane::AndroidTVMessages;
using Kind = PairingReply::Kind;

// Rows carry these types through addColumn and QFETCH, which use Qt's meta-type system. The macro
// has to stand outside any namespace.
Q_DECLARE_METATYPE(PairingReply)
Q_DECLARE_METATYPE(RemoteEvent)
Q_DECLARE_METATYPE(std::optional<BoxField::Range>)

namespace {

// fromHex skips characters that are not hex digits, so a typing slip here gives shorter bytes and
// a failed comparison, not an error.
QByteArray hex(const char *text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }

const QByteArray clientModulus = hex("c1 02 03");
const QByteArray clientExponent = hex("01 00 01");
const QByteArray tvModulus = hex("d4 05 06 07");
const QByteArray tvExponent = hex("03");

// The code the TV shows for these keys and last four characters.
QString rightCode(const QString &lastFour) {
    // The digest covers both keys and then the two bytes that the last four characters spell. Its
    // first byte, as two upper-case digits, goes in front of those characters, so lastFour must be
    // four hex digits.
    QCryptographicHash digest(QCryptographicHash::Sha256);
    digest.addData(clientModulus + clientExponent + tvModulus + tvExponent + QByteArray::fromHex(lastFour.toLatin1()));
    return QString::fromLatin1(digest.result().left(1).toHex()).toUpper() + lastFour;
}

bool accepts(const QString &code) {
    try {
        pairingSecret(code, clientModulus, clientExponent, tvModulus, tvExponent);
        return true;
    } catch (const TypedError<AndroidTVError> &error) {
        // Only wrongCode counts as a refusal. Another kind of error is passed on, so it fails the
        // test instead of looking like a refused code.
        if (error.kind() != AndroidTVError::wrongCode)
            throw;
        return false;
    }
}

} // namespace

class TestAndroidTVMessages : public QObject {
    Q_OBJECT

private slots:
    void messagesThisComputerSends_data() {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QByteArray>("bytes");
        // Read as protobuf: 08 02 is field 1 = 2, and 10 C8 01 is field 2 = 72 + 1 * 128 = 200,
        // the status. 52 10 opens field 10 with 16 bytes: a 9-byte and a 3-byte string, each with
        // two bytes in front.
        QTest::newRow("pairing request") << pairingRequest("Mac")
                                         << hex("08 02 10 C8 01 52 10 0A 09 68 61 6C 76 6F 72 61 6E 65 12 03 4D 61 63");
        QTest::newRow("options") << options() << hex("08 02 10 C8 01 A2 01 08 0A 04 08 03 10 06 18 01");
        // Differs from the options in two places: the payload is field 30 (F2 01) instead of 20
        // (A2 01), and the closing 1 is in its field 2 (10), not 3 (18).
        QTest::newRow("configuration") << configuration() << hex("08 02 10 C8 01 F2 01 08 0A 04 08 03 10 06 10 01");
        QTest::newRow("secret") << secret(QByteArray(32, '\x5a'))
                                << hex("08 02 10 C8 01 C2 02 22 0A 20") + QByteArray(32, '\x5a');
        QTest::newRow("key press for up") << keyInject(19) << hex("52 04 08 13 10 03");
        // 611 takes two varint bytes, low seven bits first: E3 04 is 99 + 4 * 128.
        QTest::newRow("set active 611") << setActive(611) << hex("12 03 08 E3 04");
        QTest::newRow("ping response 5") << pingResponse(5) << hex("4A 02 08 05");
        QTest::newRow("configure reply")
            << configureReply(611, "TV", "1.0")
            << hex("0A 1B 08 E3 04 12 16 0A 02 54 56 12 02 54 56 18 01 22 01 31 2A 02 74 76 32 03 31 2E 30");
        // The arguments after the text are start, end and two counters. The counters 3 and 7 are
        // written first, in the outer message; 0 and 2 go into the innermost one, before the text.
        QTest::newRow("text edit") << imeBatchEdit("ab", 0, 2, 3, 7)
                                   << hex("AA 01 12 08 03 10 07 1A 0C 08 01 12 08 08 00 10 02 1A 02 61 62");
        // Negative numbers are sent as 0, and the zero fields are still written out instead of
        // being left off.
        QTest::newRow("negative counters and positions")
            << imeBatchEdit("", -4, -1, -3, -7) << hex("AA 01 10 08 00 10 00 1A 0A 08 01 12 06 08 00 10 00 1A 00");
        QTest::newRow("app link") << appLinkLaunch("https://a.b") << hex("D2 05 0D 0A 0B") + "https://a.b";
    }
    void messagesThisComputerSends() {
        QFETCH(QByteArray, message);
        QFETCH(QByteArray, bytes);
        // Compared as spaced hex, so that a failure prints readable bytes.
        QCOMPARE(message.toHex(' '), bytes.toHex(' '));
    }

    // The fake TV's own messages are the protocol's examples, byte for byte.
    void theFakeTVSpeaksTheExamples_data() {
        using test::FakeAndroidTV;
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("request acknowledged") << FakeAndroidTV::pairingReply(11) << hex("08 02 10 C8 01 5A 00");
        // With a status other than 200 the payload is left out: only field 1 and the status
        // remain, 90 03 being 16 + 3 * 128 = 400.
        QTest::newRow("failed status") << FakeAndroidTV::pairingReply(11, 400) << hex("08 02 10 90 03");
        QTest::newRow("volume") << FakeAndroidTV::volumeReport(25, 100, true) << hex("92 03 06 30 64 38 19 40 01");
        QTest::newRow("ping") << FakeAndroidTV::pingRequest(7) << hex("42 02 08 07");
        QTest::newRow("configure") << FakeAndroidTV::configureMessage(639, "M", "Vn")
                                   << hex("0A 11 08 FF 04 12 0C 0A 01 4D 12 02 56 6E 18 01 22 01 31");
    }
    void theFakeTVSpeaksTheExamples() {
        QFETCH(QByteArray, message);
        QFETCH(QByteArray, bytes);
        QCOMPARE(message.toHex(' '), bytes.toHex(' '));
        QVERIFY(decodeRemoteEvent(message) == decodeRemoteEvent(bytes));
    }

    void pairingReplies_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<PairingReply>("reply");
        QTest::newRow("request acknowledged") << hex("08 02 10 C8 01 5A 00") << PairingReply{Kind::requestAck};
        QTest::newRow("status 400") << hex("08 02 10 90 03") << PairingReply{Kind::failed, 400};
        // The acknowledging payload (field 11) is there, but a missing status reads as 0, and that
        // is a failure.
        QTest::newRow("no status") << hex("08 02 5A 00") << PairingReply{Kind::failed, 0};
        // Both payloads are present and field 31 comes first on the wire, yet options wins: the
        // decoder's own order decides, not the order of the bytes.
        QTest::newRow("options before configuration ack")
            << hex("08 02 10 C8 01 FA 01 00 A2 01 00") << PairingReply{Kind::options};
        QTest::newRow("configuration ack") << hex("10 C8 01 FA 01 00") << PairingReply{Kind::configurationAck};
        QTest::newRow("secret ack") << hex("10 C8 01 CA 02 00") << PairingReply{Kind::secretAck};
        QTest::newRow("other payload") << hex("10 C8 01 62 00") << PairingReply{Kind::other};
    }
    void pairingReplies() {
        QFETCH(QByteArray, bytes);
        QFETCH(PairingReply, reply);
        QCOMPARE(decodePairingReply(bytes), reply);
    }

    void replyTexts() {
        QCOMPARE((PairingReply{Kind::failed, 400}.text()), QString("failed(status: 400)"));
        QCOMPARE(PairingReply{Kind::configurationAck}.text(), QString("configurationAck"));
    }

    void hexBytes() {
        QCOMPARE(halvorane::hexBytes("0aFf"), std::optional(hex("0a ff")));
        // An odd last digit becomes a byte of its own, so "c" gives 0c and not c0.
        QCOMPARE(halvorane::hexBytes("abc"), std::optional(hex("ab 0c")));
        QCOMPARE(halvorane::hexBytes(""), std::optional(QByteArray()));
        QCOMPARE(halvorane::hexBytes("0g"), std::optional<QByteArray>());
        // Number parsers commonly take a leading space or sign, so each character has to be
        // checked as a hex digit.
        QCOMPARE(halvorane::hexBytes(" 1"), std::optional<QByteArray>());
        QCOMPARE(halvorane::hexBytes("+1"), std::optional<QByteArray>());
    }

    void theCodeChecksItsFirstByte() {
        const QString code = rightCode("4F2B");
        QVERIFY(accepts(code));
        QVERIFY(accepts(code.toLower()));
        QVERIFY(accepts(" \t" + code + " "));
        int passing = 0;
        // Tries each possible first byte before the same last four characters. Exactly one may
        // pass, which shows that the whole byte is compared.
        for (int check = 0; check < 256; ++check)
            passing += accepts(QString("%1").arg(check, 2, 16, QChar('0')) + "4F2B");
        QCOMPARE(passing, 1);
        // Raises the first digit by one, with F wrapping to 0, so the code keeps its form and only
        // its check byte is wrong.
        const QString flipped = QString::number((QString(code[0]).toInt(nullptr, 16) + 1) % 16, 16) + code.mid(1);
        QVERIFY(!accepts(flipped));
    }

    void theSecretIsTheDigest() {
        const QString code = rightCode("0A0B");
        QCryptographicHash digest(QCryptographicHash::Sha256);
        // The secret is the full digest; the code's first two characters are merely its first
        // byte.
        digest.addData(clientModulus + clientExponent + tvModulus + tvExponent + hex("0A0B"));
        QCOMPARE(pairingSecret(code, clientModulus, clientExponent, tvModulus, tvExponent), digest.result());
    }

    void codesOfTheWrongForm_data() {
        QTest::addColumn<QString>("code");
        const QString right = rightCode("1234");
        QTest::newRow("five characters") << right.left(5);
        QTest::newRow("seven characters") << right + "0";
        QTest::newRow("not hexadecimal") << right.left(5) + "G";
        // Spaces and tabs around a code are dropped, as theCodeChecksItsFirstByte shows, but a
        // line break is not.
        QTest::newRow("a line break after it") << right + "\n";
        QTest::newRow("empty") << QString();
    }
    void codesOfTheWrongForm() {
        QFETCH(QString, code);
        QVERIFY(!accepts(code));
    }

    void remoteEvents_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<RemoteEvent>("event");
        QTest::newRow("volume") << hex("92 03 06 30 64 38 19 40 01") << RemoteEvent(Volume{25, 100, true});
        QTest::newRow("configure") << hex("0A 0C 08 FF 04 12 07 0A 01 4D 12 02 56 6E")
                                   << RemoteEvent(Configure{639, "M", "Vn"});
        QTest::newRow("configure without device") << hex("0A 00") << RemoteEvent(Configure{0, "", ""});
        // Field 1 must hold a message to be a Configure. As a plain number it is reported like an
        // unknown field, whereas fields 2 and 3 count by their presence, whatever their wire type.
        QTest::newRow("field 1 as a number") << hex("08 05") << RemoteEvent(Other{{1}});
        // Field 2 is looked at before field 8, so the ping in the same message is not reported.
        QTest::newRow("set active before ping") << hex("12 00 42 02 08 07") << RemoteEvent(SetActive{});
        QTest::newRow("set active as a number") << hex("10 01") << RemoteEvent(SetActive{});
        QTest::newRow("ping") << hex("42 02 08 07") << RemoteEvent(Ping{7});
        QTest::newRow("started") << hex("C2 02 02 08 01") << RemoteEvent(Started{true});
        QTest::newRow("error") << hex("1A 00") << RemoteEvent(RemoteError{});
        // The first part gives the app and its counter 4. The second gives the box: counter 9 from
        // field 1, "hi" from field 2 and start 2 from field 3. No end was sent, so it reads as 0.
        QTest::newRow("text field with app")
            << hex("A2 01 14 0A 08 08 04 62 04 61 70 70 31 12 08 08 09 12 02 68 69 18 02")
            << RemoteEvent(TextField{"app1", 4, BoxField{"hi", 2, 0, 9}});
        QTest::newRow("text field closed")
            << hex("A2 01 04 0A 02 62 00") << RemoteEvent(TextField{"", std::nullopt, std::nullopt});
        // Field 22 carries only the box, so app and counter stay unset, unlike the closed field
        // above, whose app is set.
        QTest::newRow("text field status")
            << hex("B2 01 09 12 07 12 05 68 65 6C 6C 6F")
            << RemoteEvent(TextField{std::nullopt, std::nullopt, BoxField{"hello", 0, 0, 0}});
        QTest::newRow("field 22 without a status") << hex("B2 01 00") << RemoteEvent(Other{{22}});
        QTest::newRow("empty") << QByteArray() << RemoteEvent(Other{{}});
        QTest::newRow("field 3 as a number") << hex("F8 03 01 18 00") << RemoteEvent(RemoteError{});
        QTest::newRow("unknown, sorted") << hex("F8 03 01 A0 06 02") << RemoteEvent(Other{{63, 100}});
    }
    void remoteEvents() {
        QFETCH(QByteArray, bytes);
        QFETCH(RemoteEvent, event);
        QVERIFY(decodeRemoteEvent(bytes) == event);
    }

    void deletion_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("end");
        QTest::addColumn<std::optional<BoxField::Range>>("range");
        using Range = BoxField::Range;
        // With a caret, the range covers the character before it: caret 3 in "abc" gives 2 to 3. A
        // selection is its own range, put in ascending order.
        QTest::newRow("caret at the end") << "abc" << qint64(3) << qint64(3) << std::optional(Range{2, 3});
        QTest::newRow("selection") << "abc" << qint64(1) << qint64(3) << std::optional(Range{1, 3});
        QTest::newRow("backward selection") << "abc" << qint64(3) << qint64(1) << std::optional(Range{1, 3});
        QTest::newRow("caret at 0") << "abc" << qint64(0) << qint64(0) << std::optional<Range>();
        QTest::newRow("beyond the end") << "abc" << qint64(5) << qint64(5) << std::optional<Range>();
        // Positions count UTF-16 units, but a deletion takes the whole visible character: units 1
        // to 3 here, and 1 to 5 for the flag made of two such pairs. Cutting inside would leave
        // half a character.
        QTest::newRow("emoji of two units")
            << QString("a\U0001F600") << qint64(3) << qint64(3) << std::optional(Range{1, 3});
        QTest::newRow("flag of four units")
            << QString("a\U0001F1E9\U0001F1EA") << qint64(5) << qint64(5) << std::optional(Range{1, 5});
    }
    void deletion() {
        QFETCH(QString, value);
        QFETCH(qint64, start);
        QFETCH(qint64, end);
        QFETCH(std::optional<BoxField::Range>, range);
        QCOMPARE((BoxField{value, start, end, 0}.deletionRange()), range);
    }

    void keyCodes() {
        QCOMPARE(androidTVKeyCode(TVRemoteKey::digit(0)), 7);
        // Digits map to 7 plus the digit, so 9 gives 16. A digit beyond 9 has no code instead of
        // running into the codes that follow.
        QCOMPARE(androidTVKeyCode(TVRemoteKey::digit(9)), 16);
        QCOMPARE(androidTVKeyCode(TVRemoteKey::digit(10)), std::nullopt);
        QCOMPARE(androidTVKeyCode(TVRemoteKey::Plain::nextInput), std::nullopt);
        QCOMPARE(androidTVKeyCode(TVRemoteKey::Plain::textEnd), std::nullopt);
        QCOMPARE(androidTVKeyCode(TVRemoteKey::Plain::menu), 82);
        QCOMPARE(androidTVKeyCode(TVRemoteKey::Plain::up), 19);
        QCOMPARE(androidTVKeyCode(TVRemoteKey::Plain::fastForward), 90);
        // Text and apps have no key code; imeBatchEdit and appLinkLaunch build the messages for
        // those.
        QCOMPARE(androidTVKeyCode(TVRemoteKey::text("a")), std::nullopt);
        QCOMPARE(androidTVKeyCode(TVRemoteKey::app(TVApp::netflix)), std::nullopt);
    }

    void appLinks() {
        QVERIFY(appLink(TVApp::netflix).startsWith("https://"));
        QVERIFY(appLink(TVApp::netflix).endsWith("/title"));
        // The path is empty, so this link does not even have a slash after its host.
        QCOMPARE(QUrl(appLink(TVApp::primeVideo)).path(), QString());
        QCOMPARE(QUrl(appLink(TVApp::youTube)).scheme(), QString("https"));
    }

    void errorTexts() {
        QCOMPARE(TypedError<AndroidTVError>(AndroidTVError::rejected, "401").message(),
                 QString("The TV refused to pair (401)."));
        QCOMPARE(errorMessage(AndroidTVError::noResponse), QString("The TV didn't answer."));
        QCOMPARE(errorMessage(AndroidTVError::differentTV), QString("A different TV answered at this address."));
    }
};

QTEST_GUILESS_MAIN(TestAndroidTVMessages)
#include "tst_AndroidTVMessages.moc"
