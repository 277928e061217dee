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

QCoro::Task<> TVStore::refreshStatus() {
    if (!m_selected) {
        setStatus(Status::notConfigured());
        co_return;
    }
    if (m_status.kind() != Status::Kind::reachable)
        setStatus(Status::checking());
    QPointer<TVStore> self(this);
    const TVIdentity identity = *m_selected;
    QString firstFailure;
    try {
        co_await checkTV(identity);
        co_return;
    } catch (const Error &error) {
        firstFailure = error.message();
    }
    networkLog().info(QStringLiteral("TV not answering at ") + identity.host + QStringLiteral(": ") + firstFailure);
    if (!self)
        co_return;
    const bool moved = co_await relocateSelectedTV();
    if (!self)
        co_return;
    if (moved && m_selected) {
        std::optional<QString> secondFailure;
        try {
            co_await checkTV(*m_selected);
        } catch (const Error &error) {
            secondFailure = error.message();
        }
        if (self && secondFailure)
            setStatus(Status::unreachable(*secondFailure));
        co_return;
    }
    setStatus(Status::unreachable(firstFailure));
}

QCoro::Task<> TVStore::checkTV(TVIdentity identity) {
    if (const std::shared_ptr<VolumeKeyControl> control = keyControl(identity)) {
        QPointer<TVStore> self(this);
        const KeyVolumeState state = co_await control->keyVolumeState();
        if (self)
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
    if (!self || !newHost)
        co_return false;
    std::optional<TVIdentity> confirmed;
    try {
        confirmed = co_await TVIdentifier::confirmTV(stored, *newHost, &probes());
    } catch (const Error &error) {
        networkLog().error(QStringLiteral("TV relocate rejected: ") + *newHost + QStringLiteral(": ") +
                           error.message());
        co_return false;
    }
    if (!self)
        co_return false;
    selectTV(*confirmed);
    networkLog().info(QStringLiteral("TV relocated: ") + stored.host + QStringLiteral(" → ") + *newHost);
    co_return true;
}

QCoro::Task<std::optional<QString>> TVStore::relocateTV(TVIdentity identity) {
    const TVDriver &family = TVDrivers::of(identity.driver);
    std::optional<QString> found;
    if (identity.bonjourName) {
        BonjourHostFinder finder(*identity.bonjourName, family.relocationServiceType, bonjour());
        const auto host = co_await finder.run(m_relocationSearchTimeout);
        if (host && *host != identity.host)
            found = host;
    }
    if (!found && family.relocate)
        found = co_await family.relocate(identity);
    if (!found)
        networkLog().info(QStringLiteral("TV relocate: no new address for ") + identity.tvDisplayName());
    co_return found;
}

} // namespace halvorane
