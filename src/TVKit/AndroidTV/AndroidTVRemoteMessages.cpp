/*
 * Encodes what this computer sends to the TV as nested numbered fields and decodes the TV's
 * messages into one `RemoteEvent`. A builder fills its innermost content first and works outwards,
 * since each outer length-delimited field takes the finished bytes of the inner one. The decoder
 * goes the other way and returns at the first field number it knows. The code holds no state: the
 * counters that tie an edit to a text box come from decoded events and are passed back in by the
 * caller.
 */
#include "TVKit/AndroidTV/AndroidTVRemoteMessages.h"

#include "TVKit/AndroidTV/ProtoWire.h"

#include <QTextBoundaryFinder>
#include <algorithm>
#include <array>

namespace halvorane {

namespace {

// By plain-key index; 0 marks a key without a code.
constexpr std::array<int, TVRemoteKey::plainKeyCount> plainKeyCodes{
    0,   19,  20,  21,  22,  23, 4,  3,   166, 167, 183, // nextInput .. red
    184, 185, 186, 126, 127, 89, 90, 165, 172, 82,  0,   // green .. textEnd
};

QByteArray wrapped(int field, const QByteArray &content) {
    QByteArray message;
    appendLengthDelimited(field, content, message);
    return message;
}

} // namespace

// The ends are ordered first because a selection may be reported backwards: start 5 and end 2 give
// the range 2 to 5.
std::optional<BoxField::Range> BoxField::deletionRange() const {
    const qint64 low = std::min(selectionStart, selectionEnd);
    const qint64 high = std::max(selectionStart, selectionEnd);
    if (low < high)
        return Range{low, high};
    // With no selection both ends are the cursor. At position 0, or beyond the text, there is no
    // character before it to remove.
    if (high < 1 || high > value.size())
        return std::nullopt;
    // One visible character can span several code units. For "ab" plus an emoji of two units and
    // the cursor at 4, the previous boundary is 2, so the range is 2 to 4 and no half of a
    // surrogate pair stays behind.
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, value);
    characters.setPosition(qsizetype(high));
    const qsizetype start = characters.toPreviousBoundary();
    // `toPreviousBoundary` gives -1 when it finds no boundary; the range then falls back to a
    // single code unit.
    return Range{start < 0 ? high - 1 : qint64(start), high};
}

std::optional<int> androidTVKeyCode(const TVRemoteKey &key) {
    if (const auto digit = key.digitValue()) {
        if (*digit >= 0 && *digit <= 9)
            return 7 + *digit;
        // A digit key outside 0 to 9 ends here and is not tried as a plain key.
        return std::nullopt;
    }
    if (const auto plain = key.plainKey()) {
        // The table is indexed by the plain key's enum value, so its entries must stay in the
        // enum's order. Index 1 gives 19, while index 0 holds 0, which tests false and ends as no
        // code.
        if (const int code = plainKeyCodes[size_t(*plain)])
            return code;
    }
    return std::nullopt;
}

QString appLink(TVApp app) {
    switch (app) {
    case TVApp::netflix: return QStringLiteral("https://" HALVORANE_NETFLIX_WEB_HOST "/title");
    case TVApp::primeVideo: return QStringLiteral("https://" HALVORANE_PRIME_VIDEO_APP_HOST);
    case TVApp::youTube: return QStringLiteral("https://" HALVORANE_YOUTUBE_WEB_HOST);
    }
    return {};
}

namespace AndroidTVMessages {

QByteArray configureReply(qint64 code, const QString &name, const QString &version) {
    QByteArray device;
    appendStringField(1, name, device);
    appendStringField(2, name, device);
    appendVarintField(3, 1, device);
    appendStringField(4, QStringLiteral("1"), device);
    // The name goes out twice, here in lower case: "My App" becomes "my app".
    appendStringField(5, name.toLower(), device);
    appendStringField(6, version, device);
    QByteArray content;
    appendVarintField(1, code, content);
    appendLengthDelimited(2, device, content);
    return wrapped(1, content);
}

QByteArray singleValue(qint64 value, int field) {
    QByteArray content;
    appendVarintField(1, value, content);
    return wrapped(field, content);
}

QByteArray setActive(qint64 value) { return singleValue(value, 2); }

// A ping arrives in field 8, and its answer goes out in field 9.
QByteArray pingResponse(qint64 value) { return singleValue(value, 9); }

QByteArray keyInject(qint64 code) {
    QByteArray content;
    appendVarintField(1, code, content);
    appendVarintField(2, 3, content); // a short press
    return wrapped(10, content);
}

// `text` replaces the code units from `start` to `end`. An empty text with 2 and 4 deletes two
// units, and equal ends insert without removing.
QByteArray imeBatchEdit(const QString &text, qint64 start, qint64 end, qint64 imeCounter, qint64 fieldCounter) {
    QByteArray status;
    appendVarintField(1, start, status);
    appendVarintField(2, end, status);
    appendStringField(3, text, status);
    QByteArray edit;
    appendVarintField(1, 1, edit);
    appendLengthDelimited(2, status, edit);
    QByteArray content;
    appendVarintField(1, imeCounter, content);
    appendVarintField(2, fieldCounter, content);
    appendLengthDelimited(3, edit, content);
    return wrapped(21, content);
}

QByteArray appLinkLaunch(const QString &link) {
    QByteArray content;
    appendStringField(1, link, content);
    return wrapped(90, content);
}

BoxField decodeBoxField(const ProtoReader &status) {
    // The field numbers do not follow the member order: the counter is field 1 but the last
    // member. Absent fields become 0 or an empty text.
    return BoxField{status.string(2).value_or(QString()), qint64(status.number(3).value_or(0)),
                    qint64(status.number(4).value_or(0)), qint64(status.number(1).value_or(0))};
}

RemoteEvent decodeRemoteEvent(const QByteArray &bytes) {
    const ProtoReader message(bytes);
    if (const auto configure = message.nested(1)) {
        Configure event{qint64(configure->number(1).value_or(0)), {}, {}};
        if (const auto device = configure->nested(2)) {
            event.model = device->string(1).value_or(QString());
            event.vendor = device->string(2).value_or(QString());
        }
        return event;
    }
    if (message.fields().contains(2))
        return SetActive{};
    if (const auto ping = message.nested(8))
        return Ping{qint64(ping->number(1).value_or(0))};
    if (const auto volume = message.nested(50))
        return Volume{qint64(volume->number(7).value_or(0)), qint64(volume->number(6).value_or(0)),
                      volume->boolean(8).value_or(false)};
    if (const auto start = message.nested(40))
        return Started{start->boolean(1).value_or(false)};
    if (message.fields().contains(3))
        return RemoteError{};
    if (const auto inject = message.nested(20)) {
        TextField event;
        if (const auto app = inject->nested(1)) {
            event.app = app->string(12);
            // The counter stays unset when the message has none, so a receiver can tell that from
            // a counter of 0.
            if (const auto counter = app->number(1))
                event.imeCounter = qint64(*counter);
        }
        if (const auto status = inject->nested(2))
            event.field = decodeBoxField(*status);
        return event;
    }
    // Without a status inside, this falls through to `Other`, which lists the field numbers found.
    if (const auto show = message.nested(22)) {
        if (const auto status = show->nested(2))
            return TextField{std::nullopt, std::nullopt, decodeBoxField(*status)};
    }
    return Other{message.fields().keys()};
}

} // namespace AndroidTVMessages

} // namespace halvorane
