/*
 * Turns the help file into topics of blocks and, separately, turns a block's text into styled
 * runs. Loading fills in the names before parsing, so they work in titles as well as in text.
 * Shortcut placeholders survive parsing and are replaced at each rendering, which lets a changed
 * shortcut appear without reading the file again.
 */
#include "AppShell/Views/Support/HelpDocument.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

namespace halvorane::HelpDocument {

namespace {

// Spaces and tabs (the horizontal whitespace) off both ends; line breaks stay.
QString trimmedHorizontally(const QString &line) {
    // A tab is a control character in Unicode, not a space separator, so it needs its own test.
    const auto isHorizontalSpace = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    qsizetype start = 0, end = line.size();
    while (start < end && isHorizontalSpace(line[start]))
        ++start;
    while (end > start && isHorizontalSpace(line[end - 1]))
        --end;
    return line.mid(start, end - start);
}

} // namespace

// The returned function keeps a reference and asks the hot keys at each call, so `hotKeys` must
// outlive it.
ShortcutText shortcutsOf(const GlobalHotKeys &hotKeys) {
    return [&hotKeys](GlobalHotKeys::Action action) { return hotKeys.displayString(action); };
}

QList<HelpTopic> load(const QString &appName, const QString &paneName, const QString &bundleFolder) {
    QFile file(QDir(bundleFolder).filePath(QLatin1String(fileName)));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(file.readAll());
    // readAll() returns what it got even after a failure, so the error is checked afterwards; a
    // partial text is not used.
    if (decoder.hasError() || file.error() != QFileDevice::NoError)
        return {};
    text.replace(QStringLiteral("{app}"), appName);
    text.replace(QStringLiteral("{pane}"), paneName);
    return parse(text);
}

QList<HelpTopic> parse(const QString &text) {
    QList<HelpTopic> topics;
    std::optional<HelpBlock> pending;
    bool inComment = false;
    // Ends the block being gathered. Without a topic to hold it, the block is discarded.
    const auto flush = [&] {
        if (pending && !topics.isEmpty())
            topics.last().blocks.append(*pending);
        pending.reset();
    };
    const QStringList lines = text.split(u'\n');
    for (const QString &line : lines) {
        const QString t = trimmedHorizontally(line);
        // A one-line comment opens and closes here. Comments do not flush, so "a", "<!-- x -->",
        // "b" still give the one paragraph "a b".
        if (inComment || t.startsWith(QLatin1String("<!--"))) {
            inComment = !t.endsWith(QLatin1String("-->"));
        } else if (t.startsWith(QLatin1String("## "))) {
            flush();
            topics.append(HelpTopic{t.mid(3), {}});
        } else if (t.isEmpty()) {
            flush();
        } else if (t.startsWith(QLatin1String("- "))) {
            flush();
            pending = HelpBlock{HelpBlock::Kind::bullet, t.mid(2)};
        } else if (pending) {
            // A following line joins a bullet as well as a paragraph: "- one" then "two" gives the
            // bullet "one two".
            pending->text += u' ' + t;
        } else {
            pending = HelpBlock{HelpBlock::Kind::paragraph, t};
        }
    }
    // The last block may have no blank line or heading after it to end it.
    flush();
    return topics;
}

QString substituteShortcuts(QString text, const ShortcutText &shortcut) {
    using Action = GlobalHotKeys::Action;
    for (const Action action : {Action::switchToMac, Action::turnOffTV, Action::nextInput, Action::remoteMode}) {
        const QString placeholder = u'{' + GlobalHotKeys::caseName(action) + u'}';
        if (!text.contains(placeholder))
            continue;
        const std::optional<QString> glyphs = shortcut(action);
        // The result is parsed as Markdown next, so unescaped glyphs could be taken for markup.
        text.replace(placeholder, glyphs ? InlineMarkdown::escaped(*glyphs) : QStringLiteral("no shortcut"));
    }
    return text;
}

QList<InlineMarkdown::Run> renderInline(const QString &text, const ShortcutText &shortcut) {
    return InlineMarkdown::parse(substituteShortcuts(text, shortcut));
}

} // namespace halvorane::HelpDocument
