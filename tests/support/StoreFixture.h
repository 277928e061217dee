#pragma once
// The TV store as the store tests make it for each test function: its settings in a file of a new
// temporary folder, secrets in a memory keychain of their own when the test asks for one, the real
// drivers' factories unless the test gives its own, relocation through a fake Bonjour, and the log
// captured. Tests inherit it beside QObject and reach its parts by name (`store->`, `*defaults`).

#include "Platform/Keychain.h"
#include "Platform/UserDefaults.h"
#include "TVKit/DriverProbes.h"
#include "TVKit/TVDrivers.h"
#include "TVKit/TVStore.h"
#include "support/FakeBonjour.h"
#include "support/LogCapture.h"
#include "support/MemoryKeychain.h"

#include <QTemporaryDir>
#include <chrono>
#include <memory>
#include <optional>

namespace halvorane::test {

struct StoreFixture {
    enum class Secrets { kept, fresh };

    LogCapture log; // first in, last out: it hears the store to its end
    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<MemoryKeychain> keychain;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<FakeBonjour> bonjour;
    std::unique_ptr<TVStore> store;

    StoreFixture() = default;
    // For a program of its own (a benchmark): the settings and the store on the drivers' own
    // factories at once.
    explicit StoreFixture(Secrets secrets) {
        renewSettings(secrets);
        makeStore();
    }

    // The lines the store wrote to the network log.
    QStringList lines() const { return log.messages("network"); }

    // Empty settings and log for the next test function; with `Secrets::fresh` an empty keychain
    // too, shared until `closeStore`. The secrets are otherwise the test's own affair.
    void renewSettings(Secrets secrets = Secrets::kept) {
        log.clear();
        if (secrets == Secrets::fresh) {
            keychain = std::make_unique<MemoryKeychain>();
            Keychain::setShared(keychain.get());
        }
        folder = std::make_unique<QTemporaryDir>();
        defaults = std::make_unique<UserDefaults>(folder->filePath("settings.conf"));
    }

    TVStore &makeStore(TVStore::MakeControl makeControl = makeVolumeControl,
                       TVStore::MakeKeyControl makeKeyControl = makeVolumeKeyControl) {
        store = std::make_unique<TVStore>(*defaults, std::move(makeControl), std::move(makeKeyControl));
        return *store;
    }

    // The store relocates its TV through a new fake Bonjour and these probes, its search ending
    // after `searchTimeout` (the store's own when none).
    void relocateThrough(DriverProbes &probes, std::optional<std::chrono::milliseconds> searchTimeout) {
        bonjour = std::make_unique<FakeBonjour>();
        store->setRelocationServices(*bonjour, probes);
        if (searchTimeout)
            store->setRelocationSearchTimeout(*searchTimeout);
    }

    // The store goes first, as its operations may still reach the keychain.
    void closeStore() {
        store.reset();
        if (keychain) {
            Keychain::setShared(nullptr);
            keychain.reset();
        }
    }
};

} // namespace halvorane::test
