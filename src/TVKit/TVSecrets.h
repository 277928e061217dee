#pragma once
// TV secrets (LG client key, Sony pre-shared key, Samsung pairing record) as keychain items of the
// service "Halvorane TV Key", one per account. Synchronous, stateless, callable from any thread.

#include <QString>
#include <optional>

namespace halvorane {

inline constexpr auto tvSecretService = "Halvorane TV Key";

// The secret as text (invalid UTF-8 replaced), or none when there is none. A failure of the keychain
// is logged and throws `TVError::secretNotRead`: a key that could not be read is not a missing key.
std::optional<QString> loadTVSecret(const QString &account);
// Replaces the account's secret; answers whether the new value was stored (both outcomes are logged).
bool saveTVSecret(const QString &value, const QString &account);
// Removes the account's secret; silent.
void deleteTVSecret(const QString &account);

} // namespace halvorane
