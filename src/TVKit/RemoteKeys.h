#pragma once
// Remote mode's key map: 22 commands, each on a default key of the keyboard unless the user moved
// it, and the store that keeps the user's changes under "remoteKeys". Key codes are the
// program's own virtual key codes (Platform/VirtualKeys translates key events into them).

#include "Platform/Error.h"
#include "Platform/VirtualKeys.h"
#include "TVKit/TVRemoteKey.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <optional>

namespace halvorane {

class UserDefaults;

enum class RemoteCommand {
    up,
    down,
    left,
    right,
    ok,
    home,
    pause,
    play,
    rewind,
    fastForward,
    info,
    guide,
    red,
    green,
    yellow,
    blue,
    menu,
    channelUp,
    channelDown,
    netflix,
    primeVideo,
    youTube,
};

namespace RemoteCommandInfo {
QList<RemoteCommand> allCases();
QString rawValue(RemoteCommand command);
std::optional<RemoteCommand> fromRawValue(const QString &raw);
QString title(RemoteCommand command);
QString defaultLabel(RemoteCommand command);
TVRemoteKey remoteKey(RemoteCommand command);
} // namespace RemoteCommandInfo

// The value of a text that is exactly one decimal digit ("0" to "9"); none for any other text.
std::optional<int> singleDigit(const QString &text);

// One key-down: the virtual key code, Shift, and the lower-cased text the key types.
struct RemoteKeyPress {
    quint16 keyCode = 0;
    bool isShifted = false;
    QString text;

    bool operator==(const RemoteKeyPress &) const = default;

    // The press of a key-down: its code, Shift, and what it types with no modifier but Shift.
    static RemoteKeyPress from(const VirtualKeyEvent &event);
};

// The refusal of an assignment; `usedBy` carries the command's raw value as its detail.
enum class RemoteKeyError { usedBy, reserved };
QString errorMessage(RemoteKeyError kind, const QString &command);
QString errorMessage(RemoteKeyError kind);
const char *errorDomain(RemoteKeyError kind);

class RemoteKeyMap {
public:
    struct Stroke {
        quint16 keyCode = 0;
        bool isShifted = false;
        QString label;

        bool operator==(const Stroke &) const = default;
    };

    // Only the commands the user moved.
    QMap<RemoteCommand, Stroke> custom;

    bool operator==(const RemoteKeyMap &) const = default;

    static std::optional<RemoteCommand> defaultCommand(const RemoteKeyPress &press);
    // What the press triggers now; a moved command no longer answers its default key.
    std::optional<RemoteCommand> command(const RemoteKeyPress &press) const;
    QString label(RemoteCommand command) const;
    // Puts the command on the key; throws `RemoteKeyError`.
    void assign(const RemoteKeyPress &press, const QString &label, RemoteCommand command);

    // The JSON form: alternating raw values and stroke objects. None when it does not decode.
    QByteArray encoded() const;
    static std::optional<RemoteKeyMap> decoded(const QByteArray &data);
};

class RemoteKeyStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(
        std::optional<halvorane::RemoteCommand> recording READ recording WRITE setRecording NOTIFY recordingChanged)

public:
    static constexpr auto defaultsKey = "remoteKeys";

    explicit RemoteKeyStore(UserDefaults &defaults, QObject *parent = nullptr);

    const RemoteKeyMap &map() const { return m_map; }
    // The command whose new key the settings card waits for.
    const std::optional<RemoteCommand> &recording() const { return m_recording; }
    void setRecording(std::optional<RemoteCommand> command);

    // Throws `RemoteKeyError`; observers hear of `map` either way. Stored at once on success.
    void assign(const RemoteKeyPress &press, const QString &label, RemoteCommand command);
    // Every command back on its default key; the stored value is removed.
    void reset();

signals:
    void mapChanged();
    void recordingChanged();

private:
    UserDefaults &m_defaults;
    RemoteKeyMap m_map;
    std::optional<RemoteCommand> m_recording;
};

} // namespace halvorane
