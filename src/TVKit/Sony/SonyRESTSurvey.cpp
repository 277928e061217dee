/*
 * Sums up in one line what a host tells without a key. Identification decides whether there is a
 * line at all, while a failed volume request only changes its last part.
 */
#include "TVKit/Sony/SonyRESTSurvey.h"

#include "Platform/Error.h"
#include "TVKit/PeerText.h"
#include "TVKit/Sony/SonyProbes.h"

namespace halvorane {

namespace {

QString sonyRESTSummary(const SonyBravia::Identification &identified, const QString &volume) {
    const QString transport = identified.link.fingerprint ? QStringLiteral("HTTPS") : QStringLiteral("HTTP");
    // An empty model name shows as "?", so the line keeps its shape.
    const QString model = identified.modelName.isEmpty() ? QStringLiteral("?") : peerText(identified.modelName);
    return QStringLiteral("interface ") + peerText(identified.interfaceVersion) + QStringLiteral(" over ") + transport +
           QStringLiteral(", model ") + model + QStringLiteral(", ") + QStringLiteral("volume without key: ") + volume;
}

} // namespace

QCoro::Task<std::optional<QString>> surveySonyREST(QString address, DriverProbes *probes) {
    std::optional<SonyBravia::Identification> identified;
    try {
        identified = co_await SonyProbes::of(probes).identifySony(address);
    } catch (const Error &) {
    }
    if (!identified)
        co_return std::nullopt;
    QString volume;
    try {
        // Asked with no key on purpose, over the link that identification found.
        const qint64 level = co_await SonyProbes::of(probes).sonyVolumeInformation(identified->link, std::nullopt);
        volume = QString::number(level);
    } catch (const Error &error) {
        // The error text takes the place of the number, so the line might end in "volume without
        // key: 12" or in the reason for the refusal.
        volume = error.message();
    }
    co_return sonyRESTSummary(*identified, volume);
}

} // namespace halvorane
