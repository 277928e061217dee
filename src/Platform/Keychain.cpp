#include "Platform/Keychain.h"

#include <atomic>

// GLib names a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

namespace halvorane {

namespace {

// Items are matched by their two attributes alone, so items made by other tools with the same
// service and account (secret-tool) are the same items.
const SecretSchema *genericPasswordSchema() {
    static const SecretSchema schema = {
        "app.halvorane.GenericPassword",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    return &schema;
}

// A failure's status: the store's own error code, never mistaken for success or "not found".
int failureStatus(GError *error) {
    const int code = error->code;
    g_error_free(error);
    return code == Keychain::success || code == Keychain::itemNotFound ? -1 : code;
}

SecretServiceKeychain &secretService() {
    static SecretServiceKeychain keychain;
    return keychain;
}

std::atomic<Keychain *> sharedKeychain{nullptr};

} // namespace

Keychain &Keychain::shared() {
    Keychain *keychain = sharedKeychain.load();
    return keychain ? *keychain : secretService();
}

void Keychain::setShared(Keychain *keychain) { sharedKeychain.store(keychain); }

Keychain::Lookup SecretServiceKeychain::find(const QString &service, const QString &account) {
    const QByteArray serviceText = service.toUtf8();
    const QByteArray accountText = account.toUtf8();
    GError *error = nullptr;
    SecretValue *value =
        secret_password_lookup_binary_sync(genericPasswordSchema(), nullptr, &error, "service", serviceText.constData(),
                                           "account", accountText.constData(), nullptr);
    if (error)
        return {failureStatus(error), std::nullopt};
    if (!value)
        return {itemNotFound, std::nullopt};
    gsize length = 0;
    const gchar *bytes = secret_value_get(value, &length);
    Lookup lookup{success, QByteArray(bytes, static_cast<qsizetype>(length))};
    secret_value_unref(value);
    return lookup;
}

int SecretServiceKeychain::add(const QString &service, const QString &account, const QByteArray &secret) {
    const QByteArray serviceText = service.toUtf8();
    const QByteArray accountText = account.toUtf8();
    SecretValue *value = secret_value_new(secret.constData(), secret.size(), "application/octet-stream");
    GError *error = nullptr;
    secret_password_store_binary_sync(genericPasswordSchema(), SECRET_COLLECTION_DEFAULT, serviceText.constData(),
                                      value, nullptr, &error, "service", serviceText.constData(), "account",
                                      accountText.constData(), nullptr);
    secret_value_unref(value);
    return error ? failureStatus(error) : success;
}

int SecretServiceKeychain::remove(const QString &service, const QString &account) {
    const QByteArray serviceText = service.toUtf8();
    const QByteArray accountText = account.toUtf8();
    GError *error = nullptr;
    const gboolean removed =
        secret_password_clear_sync(genericPasswordSchema(), nullptr, &error, "service", serviceText.constData(),
                                   "account", accountText.constData(), nullptr);
    if (error)
        return failureStatus(error);
    return removed ? success : itemNotFound;
}

} // namespace halvorane
