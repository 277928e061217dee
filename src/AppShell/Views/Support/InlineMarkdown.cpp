/*
 * Reads one block of inline Markdown into a flat list of styled runs, and writes runs out as rich
 * text. The parser moves forward through the text, choosing a method by the character at the read
 * position, and appends nodes to a linked list; runs of "*" or "_" and each "[" go in as marker
 * nodes that two stacks point into. A "]" or the end of the text settles which markers pair up and
 * moves the nodes between them under a new parent. Markers left without a partner stay as text.
 * The finished tree is flattened depth first, each level adding its attribute to the style it
 * inherits.
 */
#include "AppShell/Views/Support/InlineMarkdown.h"

#include <QRegularExpression>

#include <list>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

namespace halvorane::InlineMarkdown {

namespace {

bool isAsciiPunctuation(QChar c) {
    return c.unicode() < 128 && QStringLiteral("!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~").contains(c);
}

// The text's start and end count as whitespace, as the flanking rules want.
bool isWhitespace(std::optional<QChar> c) { return !c || c->isSpace(); }
// Symbols such as "$" and "+" count too. A missing neighbour is no punctuation, since
// isWhitespace() already claims it.
bool isPunctuation(std::optional<QChar> c) { return c && (c->isPunct() || c->isSymbol()); }

struct Node {
    enum class Kind { text, code, emphasis, strong, link };
    Kind kind = Kind::text;
    QString text;          // text and code
    QString destination;   // link
    bool isMarker = false; // the text of a delimiter run or a bracket: never merged into
    std::list<Node> children;
};
using Nodes = std::list<Node>;

// A run of "*" or "_" that may still open or close emphasis; its node holds the markers left.
struct Delimiter {
    Nodes::iterator node;
    QChar marker;
    int length;
    // The length as written. The rule of three in processEmphasis() goes by it even after match()
    // has used up part of the run.
    int originalLength;
    bool canOpen;
    bool canClose;
    // Grows with each run and, unlike an index, survives the erasing of other entries. The stack
    // keeps text order, so a smaller id lies further left.
    int id;
};

// An unmatched "[" and the delimiters it sits above.
struct Bracket {
    Nodes::iterator node;
    // The size of the delimiter stack when the "[" was read: entries from this index on lie inside
    // the bracket. Inner brackets cut the stack back to their own bottom, which is never smaller,
    // so the index stays valid.
    size_t delimiterBottom;
    // Turned off once a link is completed further right. The "]" that meets an inactive bracket
    // removes it and stays text.
    bool isActive = true;
};

class Parser {
public:
    explicit Parser(const QString &text) : m_text(text) {}

    // Each branch moves m_pos on by at least one character, so the loop ends. The last
    // processEmphasis() settles the runs outside links. The nodes are moved out, so a Parser
    // serves for one call.
    Nodes parse() {
        while (m_pos < m_text.size()) {
            const QChar c = m_text[m_pos];
            if (c == u'\\')
                backslash();
            else if (c == u'`')
                codeSpan();
            else if (c == u'*' || c == u'_')
                delimiterRun();
            else if (c == u'[')
                openBracket();
            else if (c == u']')
                closeBracket();
            else if (c == u'<')
                autolink();
            else
                plainText();
        }
        processEmphasis(0);
        return std::move(m_nodes);
    }

private:
    // Lets callers look past either end: the flanking tests take the missing character as
    // whitespace, and comparing it with a character gives false.
    std::optional<QChar> at(qsizetype index) const {
        if (index < 0 || index >= m_text.size())
            return std::nullopt;
        return m_text[index];
    }

    void appendText(const QString &text) {
        // Markers are kept apart because match() chops characters off the end of a marker's node,
        // which must hold nothing but markers.
        if (!m_nodes.empty() && m_nodes.back().kind == Node::Kind::text && !m_nodes.back().isMarker)
            m_nodes.back().text += text;
        else
            m_nodes.push_back(Node{Node::Kind::text, text, {}, false, {}});
    }

    Nodes::iterator appendMarker(const QString &text) {
        m_nodes.push_back(Node{Node::Kind::text, text, {}, true, {}});
        // Iterators of a std::list stay valid while other nodes are added, erased or spliced, so
        // the stacks can keep them.
        return std::prev(m_nodes.end());
    }

    void plainText() {
        // Must name the same characters as the branches of parse(). One missing here would be
        // swallowed in the middle of plain text; one missing there would leave this method
        // standing still and the loop endless.
        static const QString special = QStringLiteral("\\`*_[]<");
        const qsizetype start = m_pos;
        while (m_pos < m_text.size() && !special.contains(m_text[m_pos]))
            ++m_pos;
        appendText(m_text.mid(start, m_pos - start));
    }

    void backslash() {
        const std::optional<QChar> next = at(m_pos + 1);
        // An escaped character goes in as ordinary text and can open or close nothing: "\*" gives
        // "*". Before a letter, or at the end of the text, the backslash itself is kept.
        if (next && isAsciiPunctuation(*next)) {
            appendText(*next);
            m_pos += 2;
        } else {
            appendText(QStringLiteral("\\"));
            ++m_pos;
        }
    }

    qsizetype runLength(qsizetype from, QChar c) const {
        qsizetype end = from;
        while (end < m_text.size() && m_text[end] == c)
            ++end;
        return end - from;
    }

    // A span is closed by a backtick run of exactly the opening length, and other runs are skipped
    // whole. In "``a`b``" the single backtick is passed over and the content is "a`b".
    void codeSpan() {
        const qsizetype length = runLength(m_pos, u'`');
        qsizetype search = m_pos + length;
        while (search < m_text.size()) {
            const qsizetype found = m_text.indexOf(u'`', search);
            if (found < 0)
                break;
            const qsizetype closing = runLength(found, u'`');
            if (closing == length) {
                QString content = m_text.mid(m_pos + length, found - m_pos - length);
                content.replace(u'\n', u' ');
                // One space goes from each side, so that a span can start or end with a backtick:
                // "`` ` ``" gives "`". Content made of spaces alone is kept whole.
                if (content.size() >= 2 && content.startsWith(u' ') && content.endsWith(u' ') &&
                    !content.trimmed().isEmpty())
                    content = content.mid(1, content.size() - 2);
                m_nodes.push_back(Node{Node::Kind::code, content, {}, false, {}});
                m_pos = found + closing;
                return;
            }
            search = found + closing;
        }
        // Without a closing run the entire opening run becomes text, so that no shorter part of it
        // is tried as an opener.
        appendText(QString(length, u'`'));
        m_pos += length;
    }

    void delimiterRun() {
        const QChar marker = m_text[m_pos];
        const int length = int(runLength(m_pos, marker));
        const std::optional<QChar> before = at(m_pos - 1), after = at(m_pos + length);
        // A run can open when text follows it directly and can close when text precedes it
        // directly: the "*" in "*a" is left-flanking only, and the one in "a * b" is neither.
        const bool leftFlanking =
            !isWhitespace(after) && (!isPunctuation(after) || isWhitespace(before) || isPunctuation(before));
        const bool rightFlanking =
            !isWhitespace(before) && (!isPunctuation(before) || isWhitespace(after) || isPunctuation(after));
        bool canOpen = leftFlanking, canClose = rightFlanking;
        // Underscores within a word do nothing. In "a_b_c" both runs flank on both sides with
        // letters around them, so they neither open nor close, while "a*b*c" does emphasise the
        // "b".
        if (marker == u'_') {
            canOpen = leftFlanking && (!rightFlanking || isPunctuation(before));
            canClose = rightFlanking && (!leftFlanking || isPunctuation(after));
        }
        const auto node = appendMarker(QString(length, marker));
        m_delimiters.push_back(Delimiter{node, marker, length, length, canOpen, canClose, m_nextId++});
        m_pos += length;
    }

    void openBracket() {
        m_brackets.push_back(Bracket{appendMarker(QStringLiteral("[")), m_delimiters.size()});
        ++m_pos;
    }

    void closeBracket() {
        // An inactive bracket is used up by this "]", so that the next "]" meets the bracket
        // outside it.
        if (m_brackets.empty() || !m_brackets.back().isActive) {
            if (!m_brackets.empty())
                m_brackets.pop_back();
            appendText(QStringLiteral("]"));
            ++m_pos;
            return;
        }
        const Bracket opener = m_brackets.back();
        // Removed before the tail is read: when no destination follows, this "]" has still used up
        // its "[", and both stay text.
        m_brackets.pop_back();
        QString destination;
        const std::optional<qsizetype> end = linkTail(m_pos + 1, &destination);
        if (!end) {
            appendText(QStringLiteral("]"));
            ++m_pos;
            return;
        }
        // Must come before the nodes move, because it pairs markers within m_nodes. It also drops
        // the delimiters inside the brackets, so that no run outside the link can pair with one
        // inside it.
        processEmphasis(opener.delimiterBottom);
        Node link{Node::Kind::link, {}, destination, false, {}};
        // All nodes after the "[" become the link's children; then the "[" itself goes and the
        // link takes its place at the end of the list.
        link.children.splice(link.children.end(), m_nodes, std::next(opener.node), m_nodes.end());
        m_nodes.erase(opener.node);
        m_nodes.push_back(std::move(link));
        // A link holds no other link: the brackets still open before it stay text.
        for (Bracket &earlier : m_brackets)
            earlier.isActive = false;
        m_pos = *end;
    }

    qsizetype skipSpaces(qsizetype p) const {
        while (p < m_text.size() && m_text[p].isSpace())
            ++p;
        return p;
    }

    // "(destination "title")" after a "]": where it ends, and the destination; none when the
    // text there is not one.
    std::optional<qsizetype> linkTail(qsizetype p, QString *destination) const {
        // A missing character is unequal to "(" as well, so a "]" at the end of the text fails
        // here.
        if (at(p) != u'(')
            return std::nullopt;
        p = skipSpaces(p + 1);
        // The form in angle brackets may hold spaces and unbalanced parentheses, but no line break
        // and no bare "<". An escaped ">" does not end it: "<a\>b>" gives "a>b".
        if (at(p) == u'<') {
            ++p;
            while (p < m_text.size() && m_text[p] != u'>') {
                const QChar c = m_text[p];
                if (c == u'<' || c == u'\n')
                    return std::nullopt;
                if (c == u'\\' && at(p + 1) && isAsciiPunctuation(*at(p + 1)))
                    ++p;
                *destination += m_text[p++];
            }
            if (p >= m_text.size())
                return std::nullopt;
            ++p;
        } else {
            // Parentheses may nest if they balance. In "(a(b)c)" the inner pair takes the depth to
            // 1 and back to 0, and the last ")" ends the destination "a(b)c".
            int depth = 0;
            while (p < m_text.size()) {
                const QChar c = m_text[p];
                if (c == u'\\' && at(p + 1) && isAsciiPunctuation(*at(p + 1))) {
                    *destination += m_text[p + 1];
                    p += 2;
                    continue;
                }
                if (c.isSpace() || c.category() == QChar::Other_Control)
                    break;
                if (c == u'(')
                    ++depth;
                // The ")" that ends the destination leaves the depth at -1; an unclosed "(" leaves
                // it above 0, which the test after the loop rejects.
                if (c == u')' && depth-- == 0)
                    break;
                *destination += c;
                ++p;
            }
            if (depth > 0)
                return std::nullopt;
        }
        const qsizetype afterDestination = p;
        p = skipSpaces(p);
        const std::optional<QChar> open = at(p);
        // A title needs whitespace before it. It is read past and not kept, and a backslash in it
        // hides the next character from the search for the closing mark.
        if (p > afterDestination && (open == u'"' || open == u'\'' || open == u'(')) {
            const QChar close = *open == u'(' ? QChar(u')') : *open;
            ++p;
            while (p < m_text.size() && m_text[p] != close)
                p += (m_text[p] == u'\\' && at(p + 1)) ? 2 : 1;
            if (p >= m_text.size())
                return std::nullopt;
            p = skipSpaces(p + 1);
        }
        if (at(p) != u')')
            return std::nullopt;
        return p + 1;
    }

    void autolink() {
        // "\G" ties the match to the offset passed in. Without it a "<" could match an autolink
        // further on in the text.
        static const QRegularExpression uri(QStringLiteral("\\G<([A-Za-z][A-Za-z0-9+.\\-]{1,31}:[^\\s<>]*)>"));
        static const QRegularExpression email(
            QStringLiteral("\\G<([A-Za-z0-9.!#$%&'*+/=?^_`{|}~\\-]+@[A-Za-z0-9](?:[A-Za-z0-9\\-]{0,61}[A-Za-z0-9])?"
                           "(?:\\.[A-Za-z0-9](?:[A-Za-z0-9\\-]{0,61}[A-Za-z0-9])?)*)>"));
        for (const auto &[pattern, prefix] :
             {std::pair{&uri, QString()}, std::pair{&email, QStringLiteral("mailto:")}}) {
            const QRegularExpressionMatch match = pattern->match(m_text, m_pos);
            if (match.hasMatch()) {
                // What stands between the angle brackets is taken as written, with no escapes or
                // emphasis. An email address gets "mailto:" in its destination but not in its
                // label.
                Node link{Node::Kind::link, {}, prefix + match.captured(1), false, {}};
                link.children.push_back(Node{Node::Kind::text, match.captured(1), {}, false, {}});
                m_nodes.push_back(std::move(link));
                m_pos += match.capturedLength();
                return;
            }
        }
        appendText(QStringLiteral("<"));
        ++m_pos;
    }

    // Matches the delimiters above `bottom` into emphasis, innermost first, and drops them.
    void processEmphasis(size_t bottom) {
        // Per kind of closer, the first delimiter an opener may be: an earlier search found none below.
        std::map<std::tuple<char16_t, bool, int>, int> openersBottom;
        size_t i = bottom;
        while (i < m_delimiters.size()) {
            Delimiter &closer = m_delimiters[i];
            if (!closer.canClose) {
                ++i;
                continue;
            }
            // The tests on an opener look at nothing of the closer but these three values, so
            // closers with the same key turn down the same openers.
            const auto key = std::tuple{closer.marker.unicode(), closer.canOpen, closer.originalLength % 3};
            const auto lowest = openersBottom.find(key);
            std::optional<size_t> found;
            for (size_t j = i; j-- > bottom;) {
                const Delimiter &opener = m_delimiters[j];
                // Anything further left was already turned down for this key. This keeps text with
                // many unmatched runs from being searched to the bottom each time.
                if (lowest != openersBottom.end() && opener.id < lowest->second)
                    break;
                if (opener.marker != closer.marker || !opener.canOpen)
                    continue;
                // The rule of three, for runs that could both open and close. In "*a**b*" the "**"
                // cannot close the first "*", as 1 + 2 is divisible by 3; the last "*" can, which
                // emphasises "a**b" as a whole.
                const bool sumRule = (opener.canClose || closer.canOpen) &&
                                     (opener.originalLength + closer.originalLength) % 3 == 0 &&
                                     !(opener.originalLength % 3 == 0 && closer.originalLength % 3 == 0);
                if (!sumRule) {
                    found = j;
                    break;
                }
            }
            if (!found) {
                openersBottom[key] = closer.id;
                // A closer without a partner stays if it may open something later. Otherwise it
                // leaves the stack, and i then already points at the next entry.
                if (closer.canOpen)
                    ++i;
                else
                    m_delimiters.erase(m_delimiters.begin() + qsizetype(i));
                continue;
            }
            i = match(*found, i);
        }
        // Runs left over leave the stack only; their nodes stay in the list as text.
        m_delimiters.resize(bottom);
    }

    // Wraps what lies between the opener and the closer into emphasis; answers where the
    // processing goes on (the closer again while it has markers left).
    size_t match(size_t openerIndex, size_t closerIndex) {
        Delimiter &opener = m_delimiters[openerIndex];
        Delimiter &closer = m_delimiters[closerIndex];
        // Two markers from each side make strong, one makes emphasis. "***a***" goes through here
        // twice: first strong around "a", then emphasis around that.
        const int used = opener.length >= 2 && closer.length >= 2 ? 2 : 1;
        opener.length -= used;
        closer.length -= used;
        opener.node->text.chop(used);
        closer.node->text.chop(used);
        Node emphasis{used == 2 ? Node::Kind::strong : Node::Kind::emphasis, {}, {}, false, {}};
        emphasis.children.splice(emphasis.children.end(), m_nodes, std::next(opener.node), closer.node);
        m_nodes.insert(closer.node, std::move(emphasis));
        const bool openerSpent = opener.length == 0, closerSpent = closer.length == 0;
        // Copied because the erasures below invalidate the references into the vector.
        const Nodes::iterator openerNode = opener.node, closerNode = closer.node;
        // The delimiters in between now lie inside the new node, so they must not pair with
        // anything outside it.
        m_delimiters.erase(m_delimiters.begin() + qsizetype(openerIndex) + 1,
                           m_delimiters.begin() + qsizetype(closerIndex));
        // The closer has moved up to sit right after the opener, or into its place if the opener
        // is spent. If the closer is spent too, this index names the delimiter after it.
        size_t current = openerIndex + 1;
        if (openerSpent) {
            m_nodes.erase(openerNode);
            m_delimiters.erase(m_delimiters.begin() + qsizetype(openerIndex));
            --current;
        }
        if (closerSpent) {
            m_nodes.erase(closerNode);
            m_delimiters.erase(m_delimiters.begin() + qsizetype(current));
        }
        return current;
    }

    // A reference, so the text must outlive the parser.
    const QString &m_text;
    qsizetype m_pos = 0;
    Nodes m_nodes;
    std::vector<Delimiter> m_delimiters;
    std::vector<Bracket> m_brackets;
    int m_nextId = 0;
};

void flatten(const Nodes &nodes, const Run &style, QList<Run> &runs) {
    for (const Node &node : nodes) {
        // Each node starts from a copy of the inherited style, so its attributes reach its
        // children but not its siblings.
        Run run = style;
        switch (node.kind) {
        case Node::Kind::code: run.code = true; [[fallthrough]];
        case Node::Kind::text:
            if (node.text.isEmpty())
                break;
            run.text = node.text;
            // Joining equal neighbours keeps leftover markers from splitting a run: the three text
            // nodes of "a ** b" become one.
            if (!runs.isEmpty()) {
                Run &last = runs.last();
                if (last.strong == run.strong && last.emphasis == run.emphasis && last.code == run.code &&
                    last.link == run.link) {
                    last.text += run.text;
                    break;
                }
            }
            runs.append(run);
            break;
        case Node::Kind::emphasis:
            run.emphasis = true;
            flatten(node.children, run, runs);
            break;
        case Node::Kind::strong:
            run.strong = true;
            flatten(node.children, run, runs);
            break;
        case Node::Kind::link:
            // An empty destination, as in "[a]()", leaves the text without a link.
            run.link = node.destination;
            flatten(node.children, run, runs);
            break;
        }
    }
}

} // namespace

QList<Run> parse(const QString &text) {
    QList<Run> runs;
    flatten(Parser(text).parse(), Run{}, runs);
    return runs;
}

// Doubles as the inverse of backslash(): "a*b" becomes "a\*b", which parses to "a*b" again.
// Spaces, letters and non-ASCII characters pass unchanged.
QString escaped(const QString &text) {
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        if (isAsciiPunctuation(c))
            result += u'\\';
        result += c;
    }
    return result;
}

QString toHtml(const QList<Run> &runs) {
    QString html = QStringLiteral("<p style=\"margin:0; white-space:pre-wrap\">");
    for (const Run &run : runs) {
        // Escaped before any tag is added, so that "<" in the text does not read as markup. The
        // tags then nest from code on the inside to the anchor on the outside.
        QString piece = run.text.toHtmlEscaped();
        if (run.code)
            piece = QStringLiteral("<code>") + piece + QStringLiteral("</code>");
        if (run.emphasis)
            piece = QStringLiteral("<i>") + piece + QStringLiteral("</i>");
        if (run.strong)
            piece = QStringLiteral("<b>") + piece + QStringLiteral("</b>");
        // Each run gets its own anchor, so a link with mixed styles becomes several anchors with
        // one destination.
        if (!run.link.isEmpty())
            piece = QStringLiteral("<a href=\"") + run.link.toHtmlEscaped() + QStringLiteral("\">") + piece +
                    QStringLiteral("</a>");
        html += piece;
    }
    return html + QStringLiteral("</p>");
}

} // namespace halvorane::InlineMarkdown
