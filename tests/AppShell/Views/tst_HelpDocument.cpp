// The help document's line reader, its inline Markdown and the shortcuts filled into its text.

#include "AppShell/Views/Support/HelpDocument.h"
#include "AppShell/Views/Support/InlineMarkdown.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace halvorane;
using Action = GlobalHotKeys::Action;
using Run = InlineMarkdown::Run;

// Lets a test data column carry a list of runs. It stands at global scope because the macro
// specialises a Qt template, and before the first addColumn that needs it.
Q_DECLARE_METATYPE(QList<InlineMarkdown::Run>)

namespace {

// Topics as lines a test can read: "# title", "p text" and "- text".
QStringList outline(const QList<HelpTopic> &topics) {
    QStringList lines;
    for (const HelpTopic &topic : topics) {
        lines << "# " + topic.title;
        for (const HelpBlock &block : topic.blocks)
            lines << (block.kind == HelpBlock::Kind::bullet ? "- " : "p ") + block.text;
    }
    return lines;
}

// Starts from a default Run and sets fields by name, so a field not set here keeps its default.
Run run(const QString &text, bool strong, bool emphasis, bool code = false, const QString &link = {}) {
    Run made;
    made.text = text;
    made.strong = strong;
    made.emphasis = emphasis;
    made.code = code;
    made.link = link;
    return made;
}
Run plain(const QString &text) { return run(text, false, false); }
Run emphasis(const QString &text) { return run(text, false, true); }
Run strong(const QString &text) { return run(text, true, false); }
Run code(const QString &text) { return run(text, false, false, true); }
Run linked(const QString &text, const QString &to) { return run(text, false, false, false, to); }

// The map is captured by value, so the returned function stays usable after the caller's temporary
// map is gone.
HelpDocument::ShortcutText shortcuts(QMap<Action, QString> glyphs) {
    return [glyphs](Action action) -> std::optional<QString> {
        // A missing action gives nullopt rather than an empty string; the text then reads "no
        // shortcut".
        if (!glyphs.contains(action))
            return std::nullopt;
        return glyphs.value(action);
    };
}

} // namespace

class TestHelpDocument : public QObject {
    Q_OBJECT
private slots:
    void linesBecomeTopicsParagraphsAndBullets_data() {
        QTest::addColumn<QString>("document");
        QTest::addColumn<QStringList>("expected");
        // Bullets are dropped as well as paragraphs, since there is no topic yet to hold them.
        QTest::newRow("text before the first topic is dropped")
            << "Intro\n- early\n## First\nBody" << QStringList{"# First", "p Body"};
        // The third character has to be a space. The three lines that fail this are ordinary text
        // and join into one paragraph.
        QTest::newRow("only two number signs and a space start a topic")
            << "## T\n##x\n### y\n# z" << QStringList{"# T", "p ##x ### y # z"};
        // Lines are trimmed first, so "##   " becomes "##" and has no space left to make it a
        // topic.
        QTest::newRow("two number signs alone or with spaces are text")
            << "## T\n##\n##   " << QStringList{"# T", "p ## ##"};
        // Trimming gives "##  Spaced"; taking off three characters leaves " Spaced", whose own
        // space stays. With the outline's "# " in front that reads "#  Spaced".
        QTest::newRow("only the first three characters leave a title") << "##  Spaced   \n" << QStringList{"#  Spaced"};
        // "- " is trimmed to "-" before it is tested, so it is no bullet either, and all four
        // lines run together.
        QTest::newRow("hyphens that are not bullets are text")
            << "## T\n-\n- \n-word\n* star" << QStringList{"# T", "p - - -word * star"};
        QTest::newRow("an indented bullet is a bullet")
            << "## T\n  - nested\n- top" << QStringList{"# T", "- nested", "- top"};
        // Each continuation line is trimmed and added after one space, so the indent of "   three"
        // is lost.
        QTest::newRow("lines after a bullet continue it")
            << "## T\n- one\ntwo\n   three\n- four" << QStringList{"# T", "- one two three", "- four"};
        QTest::newRow("a blank line ends a paragraph") << "## T\na\nb\n\nc" << QStringList{"# T", "p a b", "p c"};
        // Unlike a blank line, a comment line is skipped without ending the paragraph.
        QTest::newRow("a comment between text lines keeps one paragraph")
            << "## T\nfirst\n<!-- note -->\nsecond" << QStringList{"# T", "p first second"};
        QTest::newRow("a comment over lines hides a topic line")
            << "## T\n<!-- start\n## Hidden\nend -->\nafter" << QStringList{"# T", "p after"};
        // The first line starts with the opening mark but does not finish with the closing one, so
        // the comment runs on to the line that ends in "-->". The " text" behind the inner mark is
        // lost with it.
        QTest::newRow("text after the comment's end opens a comment")
            << "## T\n<!-- c --> text\nhidden\n## Also hidden\nclosed -->\nshown" << QStringList{"# T", "p shown"};
        QTest::newRow("a comment never closed hides the rest")
            << "## T\nseen\n<!-- open\n## Gone\ntext" << QStringList{"# T", "p seen"};
        QTest::newRow("a closing marker outside a comment is text")
            << "## T\nnot -->" << QStringList{"# T", "p not -->"};
        QTest::newRow("a topic right after a topic has no blocks")
            << "## A\n## B\nbody" << QStringList{"# A", "# B", "p body"};
        QTest::newRow("tabs are trimmed as spaces are") << "\t## T\t\n\t- b\t" << QStringList{"# T", "- b"};
        // CR is not trimmed, so the line holding only a CR is not blank and does not end the
        // paragraph: "a\r", "\r" and "b" are joined by spaces into one.
        QTest::newRow("CRLF lines keep their CR") << "## T\r\na\r\n\r\nb" << QStringList{"# T\r", "p a\r \r b"};
        QTest::newRow("an empty document") << "" << QStringList{};
        QTest::newRow("no topic line") << "just text\n- and a bullet" << QStringList{};
    }
    void linesBecomeTopicsParagraphsAndBullets() {
        QFETCH(QString, document);
        QFETCH(QStringList, expected);
        QCOMPARE(outline(HelpDocument::parse(document)), expected);
    }

    void inlineMarkdownIsRendered_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<Run>>("expected");
        QTest::newRow("plain") << "Just text" << QList<Run>{plain("Just text")};
        QTest::newRow("spaces kept") << "two  spaces " << QList<Run>{plain("two  spaces ")};
        QTest::newRow("emphasis") << "an *open* panel" << QList<Run>{plain("an "), emphasis("open"), plain(" panel")};
        QTest::newRow("underscore emphasis") << "_word_" << QList<Run>{emphasis("word")};
        QTest::newRow("strong") << "**Turn Off TV**" << QList<Run>{strong("Turn Off TV")};
        QTest::newRow("strong and emphasis") << "***both***" << QList<Run>{run("both", true, true)};
        // Marks add up when nested: the inner "b" is both strong and emphasised, while the text
        // around it has emphasis alone. A new run begins wherever the marks change.
        QTest::newRow("emphasis around strong")
            << "*a **b** c*" << QList<Run>{emphasis("a "), run("b", true, true), emphasis(" c")};
        QTest::newRow("code") << "run `cec-ctl`" << QList<Run>{plain("run "), code("cec-ctl")};
        // A span opened by two backticks may hold a single one; the space inside each end belongs
        // to the delimiter and is dropped.
        QTest::newRow("code with a backtick inside") << "`` a`b ``" << QList<Run>{code("a`b")};
        QTest::newRow("code keeps markers") << "`*x*`" << QList<Run>{code("*x*")};
        // A marker without its partner falls back to text and joins the run before it, so one run
        // is expected and not two.
        QTest::newRow("an unclosed backtick is text") << "a `b" << QList<Run>{plain("a `b")};
        QTest::newRow("stars between spaces are text") << "a * b * c" << QList<Run>{plain("a * b * c")};
        QTest::newRow("underscores inside a word are text")
            << "snake_case_name" << QList<Run>{plain("snake_case_name")};
        QTest::newRow("unclosed strong is text") << "**open" << QList<Run>{plain("**open")};
        QTest::newRow("link") << "see [the site](https://example.org/help)"
                              << QList<Run>{plain("see "), linked("the site", "https://example.org/help")};
        // The quoted title is read and dropped: a run has a place for the destination only.
        QTest::newRow("link with a title")
            << "[a](https://x.test \"Title\")" << QList<Run>{linked("a", "https://x.test")};
        // The link is split where the emphasis starts, and both runs carry the destination "u", so
        // the whole text stays clickable.
        QTest::newRow("emphasis inside a link")
            << "[a *b*](u)" << QList<Run>{linked("a ", "u"), run("b", false, true, false, "u")};
        QTest::newRow("brackets without a destination are text")
            << "[not a link] (x)" << QList<Run>{plain("[not a link] (x)")};
        QTest::newRow("autolink") << "<https://example.org>"
                                  << QList<Run>{linked("https://example.org", "https://example.org")};
        // The text stays as typed, and only the destination gains "mailto:".
        QTest::newRow("mail autolink") << "<help@example.org>"
                                       << QList<Run>{linked("help@example.org", "mailto:help@example.org")};
        QTest::newRow("a lone angle bracket is text") << "1 < 2 > 0" << QList<Run>{plain("1 < 2 > 0")};
        // The doubled backslashes are C++ escapes, so the parser sees one before each marker. It
        // removes them and still returns a single run.
        QTest::newRow("escaped markers") << "\\*not\\* \\`code\\`" << QList<Run>{plain("*not* `code`")};
        QTest::newRow("a backslash before a letter stays") << "a\\b" << QList<Run>{plain("a\\b")};
        // Tags are never passed through as markup; they stay text that toHtml can escape.
        QTest::newRow("raw HTML is text") << "<b>x</b>" << QList<Run>{plain("<b>x</b>")};
    }
    void inlineMarkdownIsRendered() {
        QFETCH(QString, text);
        QFETCH(QList<Run>, expected);
        QCOMPARE(InlineMarkdown::parse(text), expected);
    }

    void anEscapedTextReadsAsItself() {
        // All 32 ASCII punctuation characters, followed by text shaped like a shortcut. Escaping
        // and parsing must undo each other exactly, whichever of them have a meaning in Markdown.
        const QString every = "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~ and Alt+Super";
        QCOMPARE(InlineMarkdown::parse(InlineMarkdown::escaped(every)), QList<Run>{plain(every)});
    }

    void richTextKeepsSpacesAndEscapesTheText() {
        const QString html =
            InlineMarkdown::toHtml(QList<Run>{plain("a  <b>"), strong("B"), linked("c", "https://x.test/?a=1&b=2")});
        // HTML would otherwise collapse the two spaces in "a  <b>" into one.
        QVERIFY(html.contains("white-space:pre-wrap"));
        QVERIFY(html.contains("a  &lt;b&gt;"));
        QVERIFY(html.contains("<b>B</b>"));
        // The ampersand in the address has to be escaped inside the attribute too, so "&b=2"
        // becomes "&amp;b=2".
        QVERIFY(html.contains("<a href=\"https://x.test/?a=1&amp;b=2\">c</a>"));
    }

    void shortcutsAreFilledIn_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<Run>>("expected");
        QTest::newRow("each placeholder") << "{switchToMac} {turnOffTV} {remoteMode}"
                                          << QList<Run>{plain("Alt+Super+M Alt+Super+X Ctrl+Alt+Shift+Super+K")};
        // nextInput is absent from the test's map, so its placeholder turns into words and does
        // not vanish from the sentence.
        QTest::newRow("no shortcut") << "Next input: {nextInput}." << QList<Run>{plain("Next input: no shortcut.")};
        // The shortcut takes on the marks around its placeholder and comes out as one strong run.
        QTest::newRow("inside strong") << "**{switchToMac}**" << QList<Run>{strong("Alt+Super+M")};
        // A different case or a space inside the braces makes it another text, which stays as
        // written.
        QTest::newRow("placeholders match exactly") << "{SwitchToMac} { remoteMode} {remotemode}"
                                                    << QList<Run>{plain("{SwitchToMac} { remoteMode} {remotemode}")};
    }
    void shortcutsAreFilledIn() {
        QFETCH(QString, text);
        QFETCH(QList<Run>, expected);
        const auto glyphs = shortcuts({{Action::switchToMac, "Alt+Super+M"},
                                       {Action::turnOffTV, "Alt+Super+X"},
                                       {Action::remoteMode, "Ctrl+Alt+Shift+Super+K"}});
        QCOMPARE(HelpDocument::renderInline(text, glyphs), expected);
    }

    // A shortcut on ` or \ must not start code or hide the next character.
    void aShortcutIsEscapedForMarkdown_data() {
        QTest::addColumn<QString>("glyphs");
        QTest::newRow("backtick") << "Alt+Super+`";
        QTest::newRow("backslash") << "Ctrl+Super+\\";
        QTest::newRow("star") << "Alt+Super+*";
        QTest::newRow("bracket") << "Alt+Super+[";
    }
    void aShortcutIsEscapedForMarkdown() {
        QFETCH(QString, glyphs);
        // The text after the placeholder is chosen to show a missing escape. A bare backtick from
        // the shortcut would pair with the one before Esc and make ", then " code; a bare
        // backslash would be used up on the comma.
        const QList<Run> runs = HelpDocument::renderInline("Press {remoteMode}, then `Esc` or *Tab*.",
                                                           shortcuts({{Action::remoteMode, glyphs}}));
        QCOMPARE(runs, (QList<Run>{plain("Press " + glyphs + ", then "), code("Esc"), plain(" or "), emphasis("Tab"),
                                   plain(".")}));
    }

    void loadingFillsInTheNamesOnce() {
        QTemporaryDir folder;
        QFile file(folder.filePath("Help.md"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // {app} appears in the title and in the body, so both are seen to be filled. {remoteMode}
        // has to survive loading because shortcuts are filled in later, by renderInline.
        file.write("## About {app}\n{app} needs {pane}; {APP} and {remoteMode} stay.\n");
        // Closing writes out the buffered text; without it load() could find an empty file.
        file.close();
        QCOMPARE(outline(HelpDocument::load("Halvorane", "Accessibility", folder.path())),
                 (QStringList{"# About Halvorane", "p Halvorane needs Accessibility; {APP} and {remoteMode} stay."}));
    }

    void aMissingOrBrokenDocumentGivesNoTopics() {
        QTemporaryDir folder;
        // The folder is still empty here, so this is the missing file; the broken one is written
        // into the same folder afterwards.
        QVERIFY(HelpDocument::load("Halvorane", "Accessibility", folder.path()).isEmpty());
        QFile file(folder.filePath("Help.md"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The bytes FF and FE never occur in valid UTF-8, and one bad line rejects the whole
        // document, its good title included. The space after \xfe also ends the escape: a "b"
        // directly behind it would be read as another hex digit.
        file.write("## Title\n\xff\xfe broken\n");
        file.close();
        QVERIFY(HelpDocument::load("Halvorane", "Accessibility", folder.path()).isEmpty());
    }

    // The document the program ships: readable, its topics with text, no comment or placeholder
    // left over, and only the names the program fills in.
    void theShippedDocumentReads() {
        const QList<HelpTopic> topics =
            HelpDocument::load("Halvorane", "Accessibility", HALVORANE_SOURCE_DIR "/src/AppShell/Resources");
        QVERIFY(topics.size() >= 5);
        for (const HelpTopic &topic : topics) {
            QVERIFY2(!topic.blocks.isEmpty(), qPrintable(topic.title));
            for (const HelpBlock &block : topic.blocks) {
                QVERIFY2(!block.text.contains("-->") && !block.text.contains("{app}") && !block.text.contains("{pane}"),
                         qPrintable(block.text));
                // With an empty map every placeholder the program knows becomes "no shortcut". Any
                // word still in braces is then a name it does not know, such as a misspelt
                // {SwitchToMac}, and the check below reports its block.
                const QString filled = HelpDocument::substituteShortcuts(block.text, shortcuts({}));
                QVERIFY2(!filled.contains(QRegularExpression("\\{[a-zA-Z]+\\}")), qPrintable(block.text));
            }
        }
    }
};

// No widget is created here, so a core application is enough and the test runs without a display.
QTEST_GUILESS_MAIN(TestHelpDocument)
#include "tst_HelpDocument.moc"
