#pragma once
// A text that a device on the network sent (a friendly name, a header, an error code) as it may go
// into the log or on screen: without control characters or line breaks, so it cannot start a line
// of its own, and cut to a sane length, so a hostile device cannot fill either.

#include <QString>
#include <QStringView>

namespace halvorane {

inline constexpr qsizetype peerTextLimit = 256;

// The text with each control character (C0, DEL, C1) and each line or paragraph separator made a
// blank; when longer than `peerTextLimit` characters, its beginning and "…", `peerTextLimit`
// characters in all (a character pair is never split).
QString peerText(QStringView text);

} // namespace halvorane
