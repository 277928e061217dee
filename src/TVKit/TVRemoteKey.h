#pragma once
// One key or command sent to a TV, and the streaming apps a TV can open: the words every driver,
// remote mode and the key sender exchange. Drivers translate them into their own codes.

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

namespace halvorane {

enum class TVApp { netflix, primeVideo, youTube };

namespace TVAppInfo {
QList<TVApp> allCases();
// The text form: the case name ("netflix", "primeVideo", "youTube").
QString caseName(TVApp app);
// Where a TV lists its apps by name: the first name that is the app's ("netflix", "prime video",
// "youtube") in any letter case, else the first that contains it; none when no name does.
std::optional<qsizetype> findAppName(TVApp app, const QStringList &names);
} // namespace TVAppInfo

// The characters of a text as the user sees them: a letter with its combining marks, or an emoji
// sequence, is one.
qsizetype characterCount(const QString &text);

class TVRemoteKey {
public:
    // The plain keys in their fixed order: the position is the index of every driver's key table.
    enum class Plain {
        nextInput,
        up,
        down,
        left,
        right,
        ok,
        back,
        home,
        channelUp,
        channelDown,
        red,
        green,
        yellow,
        blue,
        play,
        pause,
        rewind,
        fastForward,
        info,
        guide,
        menu,
        textEnd,
    };
    static constexpr int plainKeyCount = 22;

    TVRemoteKey(Plain key) : m_value(key) {} // NOLINT: a plain key reads as a key
    static TVRemoteKey digit(int number) { return TVRemoteKey(Digit{number}); }
    static TVRemoteKey app(TVApp app) { return TVRemoteKey(app); }
    static TVRemoteKey text(QString text) { return TVRemoteKey(Text{std::move(text)}); }

    std::optional<int> digitValue() const;
    std::optional<TVApp> appValue() const;
    std::optional<QString> textValue() const;
    std::optional<Plain> plainKey() const;

    // The name the Samsung remote sends ("KEY_UP", "KEY_5"); none for app, text and textEnd.
    std::optional<QString> keyName() const;
    // The text form in log lines: "app netflix", "text (3 characters)", "end of text" or the key name.
    QString description() const;

    bool operator==(const TVRemoteKey &other) const = default;

private:
    struct Digit {
        int number;
        bool operator==(const Digit &) const = default;
    };
    struct Text {
        QString text;
        bool operator==(const Text &) const = default;
    };
    template <typename T>
    explicit TVRemoteKey(T value) : m_value(std::move(value)) {}

    std::variant<Plain, Digit, TVApp, Text> m_value;
};

} // namespace halvorane
