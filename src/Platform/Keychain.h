#pragma once
// Generic-password items (service, account, secret bytes) in the desktop's secret store. The
// program's store is the Secret Service (gnome-keyring, KWallet) through libsecret's synchronous
// calls; there is no plain-file fallback. Calls are synchronous and may come from any thread.
// Tests install an in-memory keychain with `setShared`.

#include <QByteArray>
#include <QString>
#include <optional>

namespace halvorane {

class Keychain {
public:
    // Outcome codes. Any other value is a failure of the store (the error code it reported).
    static constexpr int success = 0;
    static constexpr int itemNotFound = -25300;

    struct Lookup {
        int status = itemNotFound;
        std::optional<QByteArray> data; // present with `success`
    };

    virtual ~Keychain() = default;

    // At most one item of the service and account.
    virtual Lookup find(const QString &service, const QString &account) = 0;
    virtual int add(const QString &service, const QString &account, const QByteArray &secret) = 0;
    // Removes every item of the service and account.
    virtual int remove(const QString &service, const QString &account) = 0;

    // The process-wide keychain (the Secret Service unless a test installed another).
    static Keychain &shared();
    static void setShared(Keychain *keychain);
};

class SecretServiceKeychain : public Keychain {
public:
    Lookup find(const QString &service, const QString &account) override;
    int add(const QString &service, const QString &account, const QByteArray &secret) override;
    int remove(const QString &service, const QString &account) override;
};

} // namespace halvorane
