#pragma once
// The help text: the Markdown document "Help.md" of the resource bundle, read into topics of
// paragraphs and bullets by a small line-based reader, with the user's current shortcuts filled
// in and its inline Markdown rendered each time a block is shown.

#include "AppShell/GlobalHotKeys.h"
#include "AppShell/Views/Support/InlineMarkdown.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace halvorane {

struct HelpBlock {
    enum class Kind { paragraph, bullet };
    Kind kind = Kind::paragraph;
    QString text; // still holding its inline Markdown

    bool operator==(const HelpBlock &) const = default;
};

struct HelpTopic {
    QString title; // also the topic's identity
    QList<HelpBlock> blocks;

    bool operator==(const HelpTopic &) const = default;
};

namespace HelpDocument {

inline constexpr const char *fileName = "Help.md";

// An action's shortcut as text (Alt+Super+M), none while it has no shortcut.
using ShortcutText = std::function<std::optional<QString>(GlobalHotKeys::Action)>;
// The shortcuts as the hot keys hold them now.
ShortcutText shortcutsOf(const GlobalHotKeys &hotKeys);

// "Help.md" in the resource bundle's folder, with "{app}" and then "{pane}" replaced; no topics
// when the file is missing, unreadable or not UTF-8.
QList<HelpTopic> load(const QString &appName, const QString &paneName, const QString &bundleFolder);
// Topics ("## "), paragraphs, bullets ("- ") and comments ("<!--" to a line ending in "-->"); text
// before the first topic is dropped. Every text parses.
QList<HelpTopic> parse(const QString &text);
// "{switchToMac}", "{turnOffTV}", "{nextInput}" and "{remoteMode}" replaced by the shortcut's
// text, escaped so that they read as themselves in Markdown, or by "no shortcut".
QString substituteShortcuts(QString text, const ShortcutText &shortcut);
// The block's text with the shortcuts filled in, as styled runs.
QList<InlineMarkdown::Run> renderInline(const QString &text, const ShortcutText &shortcut);

} // namespace HelpDocument

} // namespace halvorane
