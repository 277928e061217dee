#pragma once
// The messages of the Android TV remote service (port 6466): what this computer sends (its
// configuration, set-active, ping answers, key presses, text edits, app links), the decoding of
// what the TV sends into `RemoteEvent`, the text box the TV reports (`BoxField`), the Android key
// codes of the remote keys and the app links.

#include "TVKit/TVRemoteKey.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>
#include <variant>

namespace halvorane {

class ProtoReader;

// The text box open on an Android device, as it last reported it. Selection positions count
// UTF-16 code units of `value`.
struct BoxField {
    QString value;
    qint64 selectionStart = 0;
    qint64 selectionEnd = 0;
    qint64 counter = 0; // the device's field counter, sent back with each edit

    bool operator==(const BoxField &) const = default;

    struct Range {
        qint64 start;
        qint64 end;
        bool operator==(const Range &) const = default;
    };
    // What one backspace removes: the selection, else the whole character before the cursor.
    std::optional<Range> deletionRange() const;
};

// The Android key code of a remote key: digits 0-9 give 7 + the digit; none for keys it lacks.
std::optional<int> androidTVKeyCode(const TVRemoteKey &key);

// The https link that opens the app on the device.
QString appLink(TVApp app);

namespace AndroidTVMessages {

// The feature codes this computer asks for: without and with text input.
inline constexpr qint64 plainFeatures = 611;
inline constexpr qint64 textFeatures = 615;
// The key codes beside the remote keys' own.
inline constexpr int enterKey = 66;
inline constexpr int volumeUpKey = 24;
inline constexpr int volumeDownKey = 25;
inline constexpr int muteKey = 164;

QByteArray configureReply(qint64 code, const QString &name, const QString &version);
QByteArray singleValue(qint64 value, int field);
QByteArray setActive(qint64 value);
QByteArray pingResponse(qint64 value);
QByteArray keyInject(qint64 code);
QByteArray imeBatchEdit(const QString &text, qint64 start, qint64 end, qint64 imeCounter, qint64 fieldCounter);
QByteArray appLinkLaunch(const QString &link);

struct Configure {
    qint64 features = 0;
    QString model;
    QString vendor;
    bool operator==(const Configure &) const = default;
};
struct Ping {
    qint64 value = 0;
    bool operator==(const Ping &) const = default;
};
struct Volume {
    qint64 level = 0;
    qint64 max = 0;
    bool muted = false;
    bool operator==(const Volume &) const = default;
};
struct Started {
    bool value = false;
    bool operator==(const Started &) const = default;
};
struct TextField {
    std::optional<QString> app;
    std::optional<qint64> imeCounter;
    std::optional<BoxField> field;
    bool operator==(const TextField &) const = default;
};
struct Other {
    QList<qint64> fields; // ascending
    bool operator==(const Other &) const = default;
};
struct SetActive {
    bool operator==(const SetActive &) const = default;
};
struct RemoteError {
    bool operator==(const RemoteError &) const = default;
};

using RemoteEvent = std::variant<Configure, Ping, Volume, Started, TextField, Other, SetActive, RemoteError>;

// Throws `ProtoError` when the bytes are no message.
RemoteEvent decodeRemoteEvent(const QByteArray &bytes);
BoxField decodeBoxField(const ProtoReader &status);

} // namespace AndroidTVMessages

} // namespace halvorane
