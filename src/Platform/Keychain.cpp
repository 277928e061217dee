#include "Platform/Keychain.h"

#include <QThreadPool>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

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

// A failure: the store's own error code, never mistaken for success or "not found", and its error.
Keychain::Lookup failure(GError *error) {
    const int code = error->code;
    Keychain::Lookup lookup{code == Keychain::success || code == Keychain::itemNotFound ? -1 : code, std::nullopt,
                            QString::fromUtf8(g_quark_to_string(error->domain)) + QStringLiteral(": ") +
                                QString::fromUtf8(error->message)};
    g_error_free(error);
    return lookup;
}

Keychain::Lookup outcome(int status) { return {status, std::nullopt, QString()}; }

bool failed(const Keychain::Lookup &lookup) {
    return lookup.status != Keychain::success && lookup.status != Keychain::itemNotFound;
}

// The unique bus name that owns the Secret Service's name now; empty when none does.
QByteArray secretServiceOwner() {
    GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus)
        return {};
    GVariant *reply =
        g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "GetNameOwner", g_variant_new("(s)", "org.freedesktop.secrets"),
                                    G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    g_object_unref(bus);
    if (!reply)
        return {};
    const gchar *owner = nullptr;
    g_variant_get(reply, "(&s)", &owner);
    QByteArray name(owner);
    g_variant_unref(reply);
    return name;
}

// The libsecret call; when it fails and the Secret Service's name has changed hands since this
// process connected (libsecret keeps its connection to the old owner), once more on a new
// connection. Runs on the worker only, which owns `connectedOwner`.
Keychain::Lookup reconnecting(const std::function<Keychain::Lookup()> &call) {
    static std::optional<QByteArray> connectedOwner;
    if (!connectedOwner)
        connectedOwner = secretServiceOwner();
    const Keychain::Lookup first = call();
    if (!failed(first))
        return first;
    QByteArray owner = secretServiceOwner();
    if (owner == *connectedOwner)
        return first;
    connectedOwner = std::move(owner);
    secret_service_disconnect();
    return call();
}

static_assert(SecretServiceKeychain::timedOut == G_IO_ERROR_TIMED_OUT);

// The one worker that makes the Secret Service calls, and the callers' bounded waits for it.
class StoreCalls {
public:
    StoreCalls() { m_worker.setMaxThreadCount(1); }

    // The call's result, or none when it did not end within the time-out.
    std::optional<Keychain::Lookup> run(std::function<Keychain::Lookup()> call) {
        const auto deadline = std::chrono::steady_clock::now() + SecretServiceKeychain::callTimeout;
        std::unique_lock lock(m_mutex);
        // Another caller's call ends first, unless it was left behind: the store is not answering.
        if (!m_changed.wait_until(lock, deadline, [this] { return !m_busy || m_leftBehind; }) || m_busy)
            return std::nullopt;
        m_busy = true;
        auto result = std::make_shared<std::optional<Keychain::Lookup>>();
        m_worker.start([this, result, call = std::move(call)] {
            Keychain::Lookup value = reconnecting(call);
            const std::lock_guard done(m_mutex);
            *result = std::move(value);
            m_busy = false;
            m_leftBehind = false;
            m_changed.notify_all();
        });
        if (m_changed.wait_until(lock, deadline, [&result] { return result->has_value(); }))
            return std::move(*result);
        m_leftBehind = true;
        m_changed.notify_all();
        return std::nullopt;
    }

private:
    QThreadPool m_worker;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_busy = false;       // a call runs on the worker
    bool m_leftBehind = false; // and its caller stopped waiting for it
};

// Never destroyed: a call left behind may still run on the worker when the program ends.
StoreCalls &storeCalls() {
    static StoreCalls *calls = new StoreCalls;
    return *calls;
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

namespace {

// What a caller is given for a call that did not end within the bound.
Keychain::Lookup unanswered() {
    return {SecretServiceKeychain::timedOut, std::nullopt,
            QString::fromUtf8(g_quark_to_string(G_IO_ERROR)) +
                QStringLiteral(": the Secret Service did not answer within %1 s")
                    .arg(SecretServiceKeychain::callTimeout.count())};
}

} // namespace

Keychain::Lookup SecretServiceKeychain::find(const QString &service, const QString &account) {
    return storeCalls().run([service, account] { return findNow(service, account); }).value_or(unanswered());
}

int SecretServiceKeychain::add(const QString &service, const QString &account, const QByteArray &secret) {
    return storeCalls()
        .run([service, account, secret] { return addNow(service, account, secret); })
        .value_or(unanswered())
        .status;
}

int SecretServiceKeychain::remove(const QString &service, const QString &account) {
    return storeCalls().run([service, account] { return removeNow(service, account); }).value_or(unanswered()).status;
}

Keychain::Lookup SecretServiceKeychain::findNow(const QString &service, const QString &account) {
    const QByteArray serviceText = service.toUtf8();
    const QByteArray accountText = account.toUtf8();
    GError *error = nullptr;
    SecretValue *value =
        secret_password_lookup_binary_sync(genericPasswordSchema(), nullptr, &error, "service", serviceText.constData(),
                                           "account", accountText.constData(), nullptr);
    if (error)
        return failure(error);
    if (!value)
        return outcome(itemNotFound);
    gsize length = 0;
    const gchar *bytes = secret_value_get(value, &length);
    Lookup lookup{success, QByteArray(bytes, static_cast<qsizetype>(length)), QString()};
    secret_value_unref(value);
    return lookup;
}

Keychain::Lookup SecretServiceKeychain::addNow(const QString &service, const QString &account,
                                               const QByteArray &secret) {
    const QByteArray serviceText = service.toUtf8();
    const QByteArray accountText = account.toUtf8();
    SecretValue *value = secret_value_new(secret.constData(), secret.size(), "application/octet-stream");
    GError *error = nullptr;
    secret_password_store_binary_sync(genericPasswordSchema(), SECRET_COLLECTION_DEFAULT, serviceText.constData(),
                                      value, nullptr, &error, "service", serviceText.constData(), "account",
                                      accountText.constData(), nullptr);
    secret_value_unref(value);
    return error ? failure(error) : outcome(success);
}

Keychain::Lookup SecretServiceKeychain::removeNow(const QString &service, const QString &account) {
    const QByteArray serviceText = service.toUtf8();
    const QByteArray accountText = account.toUtf8();
    GError *error = nullptr;
    const gboolean removed =
        secret_password_clear_sync(genericPasswordSchema(), nullptr, &error, "service", serviceText.constData(),
                                   "account", accountText.constData(), nullptr);
    if (error)
        return failure(error);
    return outcome(removed ? success : itemNotFound);
}

} // namespace halvorane
