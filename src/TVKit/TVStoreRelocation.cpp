#include "TVKit/TVStore.h"

#include "Platform/Error.h"
#include "TVKit/BonjourHostFinder.h"
#include "TVKit/DriverProbes.h"
#include "TVKit/NetworkLog.h"
#include "TVKit/TVDrivers.h"
#include "TVKit/TVIdentifier.h"

#include <QPointer>

namespace halvorane {

// The status check of the chosen TV, and its relocation when it stopped answering: found again
// by its Bonjour name or its family's SSDP search, confirmed, and chosen at its new address.

Bonjour &TVStore::bonjour() const { return m_bonjour ? *m_bonjour : Bonjour::shared(); }

DriverProbes &TVStore::probes() const { return m_probes ? *m_probes : DriverProbes::shared(); }

// Every wait of a check may see the user choose another TV: after each, the check goes on only while
// the TV it started with (or found at its new address) is still the chosen one.

QCoro::Task<> TVStore::refreshStatus() {
    if (!m_selected) {
        setStatus(Status::notConfigured());
        co_return;
    }
    if (m_status.kind() != Status::Kind::reachable)
        setStatus(Status::checking());
    QPointer<TVStore> self(this);
    const TVIdentity identity = *m_selected;
    const std::optional<QString> firstFailure = co_await checkFailure(identity);
    if (!self || !checkGoesOn(identity) || !firstFailure)
        co_return;
    networkLog().info(QStringLiteral("TV not answering at ") + identity.host + QStringLiteral(": ") + *firstFailure);
    const bool moved = co_await relocateSelectedTV();
    if (!self)
        co_return;
    if (moved) {
        const TVIdentity relocated = *m_selected;
        const std::optional<QString> secondFailure = co_await checkFailure(relocated);
        if (self && checkGoesOn(relocated) && secondFailure)
            setStatus(Status::unreachable(*secondFailure));
        co_return;
    }
    if (checkGoesOn(identity))
        setStatus(Status::unreachable(*firstFailure));
}

QCoro::Task<std::optional<QString>> TVStore::checkFailure(TVIdentity identity) {
    try {
        co_await checkTV(identity);
    } catch (const Error &error) {
        co_return error.message();
    }
    co_return std::nullopt;
}

bool TVStore::checkGoesOn(const TVIdentity &identity) const {
    if (isStillSelected(identity))
        return true;
    networkLog().info(QStringLiteral("TV check dropped: ") + identity.tvDisplayName() + QStringLiteral(" at ") +
                      identity.host + QStringLiteral(" is no longer the chosen TV"));
    return false;
}

QCoro::Task<> TVStore::checkTV(TVIdentity identity) {
    if (const std::shared_ptr<VolumeKeyControl> control = keyControl(identity)) {
        QPointer<TVStore> self(this);
        const KeyVolumeState state = co_await control->keyVolumeState();
        if (self && isStillSelected(identity))
            applyKeyVolumeState(state);
        co_return;
    }
    co_await readAbsoluteVolume(identity);
}

QCoro::Task<bool> TVStore::relocateSelectedTV() {
    if (!m_selected)
        co_return false;
    QPointer<TVStore> self(this);
    const TVIdentity stored = *m_selected;
    const auto newHost = co_await relocateTV(stored);
    if (!self || !newHost || !isStillSelected(stored))
        co_return false;
    std::optional<TVIdentity> confirmed;
    QString rejection;
    try {
        confirmed = co_await TVIdentifier::confirmTV(stored, *newHost, &probes());
    } catch (const Error &error) {
        rejection = error.message();
    }
    if (!self || !isStillSelected(stored))
        co_return false;
    if (!confirmed) {
        networkLog().error(QStringLiteral("TV relocate rejected: ") + *newHost + QStringLiteral(": ") + rejection);
        co_return false;
    }
    selectTV(*confirmed);
    networkLog().info(QStringLiteral("TV relocated: ") + stored.host + QStringLiteral(" → ") + *newHost);
    co_return true;
}

QCoro::Task<std::optional<QString>> TVStore::relocateTV(TVIdentity identity) {
    QPointer<TVStore> self(this);
    const TVDriver &family = TVDrivers::of(identity.driver);
    std::optional<QString> found;
    // An LG TV paired on its plain port has no certificate to prove a namesake is the same TV, and
    // confirming one would send it the client key in the clear: it is not looked for.
    const bool unprovable = identity.driver == TVDriverKind::lgWebOS && !identity.pinnedCertificate;
    if (identity.bonjourName && !unprovable) {
        BonjourHostFinder finder(*identity.bonjourName, family.relocationServiceType, bonjour());
        const auto host = co_await finder.run(m_relocationSearchTimeout);
        if (!self || !isStillSelected(identity))
            co_return std::nullopt;
        if (host && *host != identity.host)
            found = host;
    }
    if (!found && family.relocate) {
        found = co_await family.relocate(identity);
        if (!self || !isStillSelected(identity))
            co_return std::nullopt;
    }
    if (!found)
        networkLog().info(QStringLiteral("TV relocate: no new address for ") + identity.tvDisplayName());
    co_return found;
}

} // namespace halvorane
