#pragma once
// A text that a device on the network sent (a friendly name, a header, an error code) as it may go
// into the log or on screen: cut to a sane length, so a hostile device cannot fill either.

#include <QString>
#include <QStringView>

namespace halvorane {

inline constexpr qsizetype peerTextLimit = 256;

// The text itself when it is at most `peerTextLimit` characters long; otherwise its beginning and
// "…", `peerTextLimit` characters in all (a character pair is never split).
QString peerText(QStringView text);

} // namespace halvorane
