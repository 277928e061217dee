/*
 * Exercises the protobuf wire format in both directions with hand-written hex: the varint and
 * field writers, the ProtoReader that collects fields by number, and the length-prefixed frames
 * taken from a receive buffer. Bad input has to end in a ProtoFailure of the right kind, while a
 * frame that has merely not arrived in full yields nullopt. A key byte is the field number times
 * eight plus the wire type, which is how the hex strings below can be read.
 */
#include "TVKit/AndroidTV/ProtoWire.h"

#include <QtTest>

using namespace halvorane;

Q_DECLARE_METATYPE(std::optional<ProtoError>)

namespace {

QByteArray hex(const char *text) { return QByteArray::fromHex(text); }

// Gives the kind of a ProtoFailure, or nullopt when the work finishes. Other exceptions pass
// through and fail the test.
std::optional<ProtoError> failureOf(const std::function<void()> &work) {
    try {
        work();
    } catch (const ProtoFailure &failure) {
        return failure.kind();
    }
    return std::nullopt;
}

} // namespace

class TestProtoWire : public QObject {
    Q_OBJECT

private slots:
    void varints_data() {
        QTest::addColumn<quint64>("value");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("zero") << quint64(0) << hex("00");
        QTest::newRow("one byte") << quint64(127) << hex("7f");
        // 300 is 2 * 128 + 44. The low seven bits come first with the continuation bit set, 0x2c |
        // 0x80 = 0xac, and then 02.
        QTest::newRow("300") << quint64(300) << hex("ac02");
        // 64 bits at seven per byte need nine full bytes and one last bit, so ten bytes is the
        // longest valid varint.
        QTest::newRow("largest") << ~quint64(0) << hex("ffffffffffffffffff01");
    }
    void varints() {
        QFETCH(quint64, value);
        QFETCH(QByteArray, bytes);
        QCOMPARE(appendVarint(value), bytes);
        qsizetype position = 0;
        QCOMPARE(readVarint(bytes, position), value);
        // Reading moves the position just past the varint, where the next item would start.
        QCOMPARE(position, bytes.size());
    }

    void fieldWriters() {
        QByteArray message;
        // The key is 40 * 8 + 2 = 322, two varint bytes c2 02, and the length 32 is 20. Three
        // bytes before 32 of content give 35.
        appendLengthDelimited(40, QByteArray(32, 'x'), message);
        QVERIFY(message.startsWith(hex("c20220")));
        QCOMPARE(message.size(), 35);
        QByteArray negative;
        // A negative number is written as 0, not as a ten-byte varint.
        appendVarintField(1, -5, negative);
        QCOMPARE(negative, hex("0800"));
        QCOMPARE(frameMessage(hex("0102")), hex("020102"));
    }

    void decoding() {
        // In order: field 1 = 150, field 2 = the byte ff, field 1 = 2, field 3 = "hello", field 2
        // again as a 64-bit value (key 11), and field 5 as a 32-bit value (key 2d).
        const ProtoReader reader(hex("0896011201ff08021a0568656c6c6f1166666666666666662d01020304"));
        QCOMPARE(reader.number(1), quint64(150)); // the first of two values
        QCOMPARE(reader.fields()[1].size(), 2);
        QCOMPARE(reader.string(2), QString("\uFFFD")); // invalid UTF-8 replaced
        QCOMPARE(reader.string(3), QString("hello"));
        QCOMPARE(reader.number(3), std::nullopt); // bytes, not a number
        QCOMPARE(reader.string(1), std::nullopt);
        QCOMPARE(reader.fields()[2].size(), 1); // its 64-bit value skipped
        QVERIFY(!reader.fields().contains(5));  // a 32-bit field skipped
        // Any value other than zero would be true in protobuf, and 2 is read that way here.
        QCOMPARE(ProtoReader(hex("0802")).boolean(1), true);
    }

    void strings() {
        QCOMPARE(ProtoReader(hex("120266ff")).string(2), QString("f\uFFFD"));
        QVERIFY(ProtoReader(QByteArray()).fields().isEmpty());
        // Field 1 holds 08 07, itself a message with field 1 = 7. Field 2 holds three bytes that
        // all announce a further one, so it cannot be parsed, and nested gives nullopt where the
        // constructor would throw.
        const ProtoReader nested(hex("0a0208071203ffffff"));
        QCOMPARE(nested.nested(1)->number(1), quint64(7));
        QCOMPARE(nested.nested(2), std::nullopt); // not a message
    }

    void hostileMessages_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<std::optional<ProtoError>>("error");
        QTest::newRow("key without value") << hex("08") << std::optional(ProtoError::truncated);
        QTest::newRow("group") << hex("0b") << std::optional(ProtoError::malformed);
        QTest::newRow("wire type 6") << hex("0e") << std::optional(ProtoError::malformed);
        QTest::newRow("wire type 7") << hex("0f") << std::optional(ProtoError::malformed);
        // Eleven bytes with the continuation bit set exceed the ten-byte maximum, so this is
        // malformed and not just cut short.
        QTest::newRow("overlong key") << QByteArray(11, '\x80') << std::optional(ProtoError::malformed);
        QTest::newRow("length beyond the end") << hex("0a05ab") << std::optional(ProtoError::truncated);
        // The length is 2^64 - 1. Added to a position it would wrap around, and as a signed number
        // it would be negative, yet it must count as running past the end.
        QTest::newRow("huge length") << hex("0affffffffffffffffff01") << std::optional(ProtoError::truncated);
        QTest::newRow("short 64-bit field") << hex("0901020304") << std::optional(ProtoError::truncated);
        QTest::newRow("short 32-bit field") << hex("0d0102") << std::optional(ProtoError::truncated);
        QTest::newRow("64-bit field present") << hex("090102030405060708") << std::optional<ProtoError>();
    }
    void hostileMessages() {
        QFETCH(QByteArray, bytes);
        QFETCH(std::optional<ProtoError>, error);
        QCOMPARE(failureOf([&] { ProtoReader reader(bytes); }), error);
        // The one valid row holds only a 64-bit field, which is skipped without leaving an entry.
        if (!error)
            QVERIFY(ProtoReader(bytes).fields().isEmpty());
    }

    void frames_data() {
        QTest::addColumn<QByteArray>("buffer");
        QTest::addColumn<std::optional<QByteArray>>("message");
        QTest::addColumn<QByteArray>("rest");
        QTest::newRow("incomplete body") << hex("050102") << std::optional<QByteArray>() << hex("050102");
        // The frame read is removed from the buffer, and the byte 03 stays as the start of the
        // next one.
        QTest::newRow("one and a byte") << hex("02010203") << std::optional(hex("0102")) << hex("03");
        QTest::newRow("empty buffer") << QByteArray() << std::optional<QByteArray>() << QByteArray();
        // A frame of length zero is a message with no bytes, which is different from nullopt, and
        // its prefix is consumed.
        QTest::newRow("empty message") << hex("00") << std::optional(QByteArray()) << QByteArray();
        QTest::newRow("incomplete prefix") << hex("80") << std::optional<QByteArray>() << hex("80");
        const QByteArray largest = appendVarint(65536) + QByteArray(65536, 'a');
        QTest::newRow("the largest frame") << largest << std::optional(QByteArray(65536, 'a')) << QByteArray();
    }
    void frames() {
        QFETCH(QByteArray, buffer);
        QFETCH(std::optional<QByteArray>, message);
        QFETCH(QByteArray, rest);
        QCOMPARE(readVarintFrame(buffer), message);
        QCOMPARE(buffer, rest);
    }

    void badFramesKeepTheBuffer_data() {
        QTest::addColumn<QByteArray>("buffer");
        // Only the prefix is there. The size is refused at once, without waiting for a body that
        // is too long.
        QTest::newRow("announces 65,537 bytes") << appendVarint(65537);
        QTest::newRow("an endless prefix") << QByteArray(10, '\xff') + hex("01");
    }
    void badFramesKeepTheBuffer() {
        QFETCH(QByteArray, buffer);
        const QByteArray before = buffer;
        QCOMPARE(failureOf([&] { readVarintFrame(buffer); }), std::optional(ProtoError::malformed));
        QCOMPARE(buffer, before);
    }
};

QTEST_GUILESS_MAIN(TestProtoWire)
#include "tst_ProtoWire.moc"
