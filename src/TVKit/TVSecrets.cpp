/*
 * Stores, reads and removes TV secrets through the shared keychain, all under one service name so
 * that an item saved for an account is found again.
 */
#include "TVKit/TVSecrets.h"

#include "Platform/Keychain.h"
#include "TVKit/NetworkLog.h"
#include "TVKit/TVError.h"

namespace halvorane {

namespace {
QString service() { return QString::fromLatin1(tvSecretService); }
} // namespace

std::optional<QString> loadTVSecret(const QString &account) {
    const Keychain::Lookup lookup = Keychain::shared().find(service(), account);
    if (lookup.status == Keychain::itemNotFound)
        return std::nullopt;
    // Success without data is not taken as an empty secret; it falls through to the error path
    // below.
    if (lookup.status == Keychain::success && lookup.data)
        return QString::fromUtf8(*lookup.data);
    networkLog().error(QStringLiteral("TV key lookup failed: ") + QString::number(lookup.status));
    networkLog().error(QStringLiteral("TV key lookup error: ") + lookup.failure);
    raise(TVError::secretNotRead);
}

bool saveTVSecret(const QString &value, const QString &account) {
    // The old item goes before the new one is added, so after a false return do not count on the
    // previous secret still being there.
    deleteTVSecret(account);
    const int status = Keychain::shared().add(service(), account, value.toUtf8());
    if (status == Keychain::success) {
        networkLog().info(QStringLiteral("TV key saved"));
        return true;
    }
    networkLog().error(QStringLiteral("TV key save failed: ") + QString::number(status));
    return false;
}

void deleteTVSecret(const QString &account) { Keychain::shared().remove(service(), account); }

} // namespace halvorane
