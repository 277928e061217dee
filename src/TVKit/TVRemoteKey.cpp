/*
 * Gives remote keys and apps their text forms and unpacks the variant inside a key. Each accessor
 * answers none unless the key holds its alternative, and keyName and description are built on
 * those accessors. App lookup and character counting stand apart as free helpers without state.
 */
#include "TVKit/TVRemoteKey.h"

#include <QTextBoundaryFinder>
#include <array>

namespace halvorane {

QList<TVApp> TVAppInfo::allCases() { return {TVApp::netflix, TVApp::primeVideo, TVApp::youTube}; }

QString TVAppInfo::caseName(TVApp app) {
    switch (app) {
    case TVApp::netflix: return QStringLiteral("netflix");
    case TVApp::primeVideo: return QStringLiteral("primeVideo");
    case TVApp::youTube: return QStringLiteral("youTube");
    }
    return {};
}

std::optional<qsizetype> TVAppInfo::findAppName(TVApp app, const QStringList &names) {
    QString target;
    switch (app) {
    case TVApp::netflix: target = QStringLiteral("netflix"); break;
    case TVApp::primeVideo: target = QStringLiteral("prime video"); break;
    case TVApp::youTube: target = QStringLiteral("youtube"); break;
    }
    // Whole names are tried across the full list before partial ones, so for netflix the list
    // "Netflix Kids", "Netflix" gives index 1, not 0.
    for (qsizetype i = 0; i < names.size(); ++i)
        if (names[i].toLower() == target)
            return i;
    for (qsizetype i = 0; i < names.size(); ++i)
        if (names[i].toLower().contains(target))
            return i;
    return std::nullopt;
}

namespace {

// Indexed by the value of Plain, so the order must match that enum: channelUp is 8 and finds
// KEY_CHUP. The null at the end belongs to textEnd, which has no key name.
constexpr std::array<const char *, TVRemoteKey::plainKeyCount> plainKeyNames{
    "KEY_HDMI",   "KEY_UP",     "KEY_DOWN", "KEY_LEFT",  "KEY_RIGHT",  "KEY_ENTER", "KEY_RETURN", "KEY_HOME",
    "KEY_CHUP",   "KEY_CHDOWN", "KEY_RED",  "KEY_GREEN", "KEY_YELLOW", "KEY_BLUE",  "KEY_PLAY",   "KEY_PAUSE",
    "KEY_REWIND", "KEY_FF",     "KEY_INFO", "KEY_GUIDE", "KEY_MENU",   nullptr,
};

} // namespace

qsizetype characterCount(const QString &text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    // The finder starts at position 0 and each step lands on the end of one character, so "abc"
    // stops at 1, 2 and 3 and counts 3; an empty text counts 0.
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

std::optional<int> TVRemoteKey::digitValue() const {
    if (const auto *digit = std::get_if<Digit>(&m_value))
        return digit->number;
    return std::nullopt;
}

std::optional<TVApp> TVRemoteKey::appValue() const {
    if (const auto *app = std::get_if<TVApp>(&m_value))
        return *app;
    return std::nullopt;
}

std::optional<QString> TVRemoteKey::textValue() const {
    if (const auto *text = std::get_if<Text>(&m_value))
        return text->text;
    return std::nullopt;
}

std::optional<TVRemoteKey::Plain> TVRemoteKey::plainKey() const {
    if (const auto *plain = std::get_if<Plain>(&m_value))
        return *plain;
    return std::nullopt;
}

// Digits are composed, 5 becoming "KEY_5", and plain keys come from the table. Apps and text match
// neither branch.
std::optional<QString> TVRemoteKey::keyName() const {
    if (const auto number = digitValue())
        return QStringLiteral("KEY_") + QString::number(*number);
    if (const auto plain = plainKey()) {
        if (const char *name = plainKeyNames[static_cast<size_t>(*plain)])
            return QString::fromLatin1(name);
    }
    return std::nullopt;
}

QString TVRemoteKey::description() const {
    if (const auto app = appValue())
        return QStringLiteral("app ") + TVAppInfo::caseName(*app);
    // Gives only the length, so typed text, which may be a password, stays out of the log lines.
    if (const auto text = textValue())
        return QStringLiteral("text (%1 characters)").arg(characterCount(*text));
    if (plainKey() == Plain::textEnd)
        return QStringLiteral("end of text");
    return keyName().value_or(QString());
}

} // namespace halvorane
