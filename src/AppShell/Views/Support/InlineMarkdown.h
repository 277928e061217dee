#pragma once
// Inline Markdown (emphasis, strong emphasis, code spans, links and autolinks, backslash escapes)
// read the CommonMark way, for texts that are one block already: the help document's paragraphs
// and bullets. Whitespace is kept as written; block syntax and raw HTML are plain text.

#include <QList>
#include <QString>

namespace halvorane::InlineMarkdown {

// A piece of text with one set of attributes; the pieces of a text follow each other in order.
struct Run {
    QString text;
    bool strong = false;
    bool emphasis = false;
    bool code = false;
    QString link; // the destination; empty outside a link

    bool operator==(const Run &) const = default;
};

// The text's runs; neighbouring runs differ in their attributes. Every text parses: a marker
// that opens or closes nothing stays text.
QList<Run> parse(const QString &text);

// The text with a backslash before every ASCII punctuation character, so that it reads as itself
// wherever it is put into Markdown.
QString escaped(const QString &text);

// The runs as rich text for a label: spaces kept, strong in bold, emphasis in italics, code in
// the fixed-pitch font, links as anchors.
QString toHtml(const QList<Run> &runs);

} // namespace halvorane::InlineMarkdown
