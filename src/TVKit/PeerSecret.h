#pragma once
// A secret that a TV hands out (an LG client key, a Samsung token) as the program may keep it in
// the keychain and send it back on every connection: of a sane length and printable ASCII only.

#include <QStringView>

namespace halvorane {

inline constexpr qsizetype peerSecretLimit = 512;

// Whether the secret is at most `peerSecretLimit` characters long and holds only printable ASCII
// (blank to "~").
bool isUsablePeerSecret(QStringView secret);

} // namespace halvorane
