#include "TVKit/PeerText.h"

namespace halvorane {

QString peerText(QStringView text) {
    if (text.size() <= peerTextLimit)
        return text.toString();
    qsizetype kept = peerTextLimit - 1;
    if (text[kept - 1].isHighSurrogate())
        --kept;
    return text.left(kept).toString() + QChar(0x2026);
}

} // namespace halvorane
