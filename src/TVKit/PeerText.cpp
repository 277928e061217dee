/*
 * Cuts overlong text first, then blanks characters one for one, so the length stays within the
 * limit.
 */
#include "TVKit/PeerText.h"

namespace halvorane {

namespace {

bool breaksTheLine(QChar c) {
    const QChar::Category category = c.category();
    return category == QChar::Other_Control || category == QChar::Separator_Line ||
           category == QChar::Separator_Paragraph;
}

} // namespace

QString peerText(QStringView text) {
    QString kept;
    if (text.size() <= peerTextLimit) {
        kept = text.toString();
    } else {
        qsizetype length = peerTextLimit - 1;
        // 300 characters become 255 plus the ellipsis, or 254 plus it when the 255th opens a
        // surrogate pair.
        if (text[length - 1].isHighSurrogate())
            --length;
        kept = text.left(length).toString() + QChar(0x2026);
    }
    for (QChar &c : kept)
        if (breaksTheLine(c))
            c = u' ';
    return kept;
}

} // namespace halvorane
