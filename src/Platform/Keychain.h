#pragma once
// Generic-password items (service, account, secret bytes) in the desktop's secret store. The
// program's store is the Secret Service (gnome-keyring, KWallet) through libsecret's synchronous
// calls; there is no plain-file fallback. Calls are synchronous, bounded in time and may come from
// any thread. Tests install an in-memory keychain with `setShared`.

#include <QByteArray>
#include <QString>
#include <chrono>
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
        QString failure;                // a failure's error domain and message, "domain: message"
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

// The calls run one at a time on a worker thread, and each caller waits at most `callTimeout`: a
// Secret Service that is stuck, or waits at an unlock prompt, holds no caller (the main thread) for
// long. A call still unanswered then fails with `timedOut`; while it keeps the worker, later calls
// fail with `timedOut` at once. A call that fails because the Secret Service it was connected to
// went away (its bus name has another owner: the keyring was restarted) connects again and is made
// once more.
class SecretServiceKeychain : public Keychain {
public:
    static constexpr std::chrono::seconds callTimeout{3};
    // GIO's "timed out", the code a D-Bus call that is never answered ends with.
    static constexpr int timedOut = 24;

    Lookup find(const QString &service, const QString &account) override;
    int add(const QString &service, const QString &account, const QByteArray &secret) override;
    int remove(const QString &service, const QString &account) override;

private:
    // The libsecret calls themselves, made on the worker; add and remove answer no data.
    static Lookup findNow(const QString &service, const QString &account);
    static Lookup addNow(const QString &service, const QString &account, const QByteArray &secret);
    static Lookup removeNow(const QString &service, const QString &account);
};

} // namespace halvorane
