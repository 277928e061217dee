/*
 * Turns one TV record into what the app needs from it: a display name, features, offered keys,
 * remote objects and JSON. Most answers start from the registry entry for the driver, but a set
 * androidRemote takes precedence for features, keys and remote control. Saving goes from encoded
 * through toJson, and loading from decoded through fromJson; in both directions the common fields
 * are handled here and the families add their own.
 */
#include "TVKit/TVIdentity.h"

#include "TVKit/TVDrivers.h"
#include "TVKit/TVRecordJson.h"

#include <QJsonDocument>

namespace halvorane {

namespace {

const QString tvPrefix = QStringLiteral("[TV] ");

} // namespace

// Strips one prefix, matching letter case: "[TV] Den" gives "Den", while "[tv] Den" stays whole.
// The stored friendlyName is not changed.
QString TVIdentity::tvDisplayName() const {
    return friendlyName.startsWith(tvPrefix) ? friendlyName.mid(tvPrefix.size()) : friendlyName;
}

bool TVIdentity::isSamsung() const { return TVDrivers::isSamsung(*this); }

TVFeatures TVIdentity::tvFeatures() const {
    const TVDriver &family = TVDrivers::of(driver);
    if (androidRemote)
        return family.featuresWithKeyboardRemote;
    return family.features(*this);
}

bool TVIdentity::offersKey(const TVRemoteKey &key) const {
    // Apps are settled by the feature set, before the driver's own key rule is asked.
    if (key.appValue())
        return tvFeatures().testFlag(TVFeature::apps);
    // A keyboard remote sends the keys an Android TV has.
    const TVDriverKind keys = androidRemote ? TVDriverKind::androidTV : driver;
    return TVDrivers::of(keys).offersKey(*this, key);
}

std::shared_ptr<TVRemoteControl> TVIdentity::makeRemote() const {
    if (androidRemote)
        return TVDrivers::makeKeyboardRemote(host, *androidRemote);
    // A family without a remote driver has a null function here, which becomes a null result, so
    // callers must test the pointer.
    const auto make = TVDrivers::of(driver).makeRemote;
    return make ? make(*this) : nullptr;
}

std::shared_ptr<AndroidTVRemote> TVIdentity::makeTypingRemote() const {
    std::optional<QString> fingerprint = androidRemote;
    // An Android TV's udn serves as its fingerprint and wins over androidRemote; for other drivers
    // the added keyboard remote supplies it, or there is no typing session.
    if (driver == TVDriverKind::androidTV)
        fingerprint = udn;
    if (!fingerprint)
        return nullptr;
    return TVDrivers::makeAndroidTVRemote(host, *fingerprint, true);
}

QJsonObject TVIdentity::toJson() const {
    QJsonObject object{
        {QStringLiteral("udn"), udn},
        {QStringLiteral("friendlyName"), friendlyName},
        {QStringLiteral("manufacturer"), manufacturer},
        {QStringLiteral("modelName"), modelName},
        {QStringLiteral("host"), host},
        {QStringLiteral("controlPort"), controlPort},
        {QStringLiteral("renderingControlPath"), renderingControlPath},
        {QStringLiteral("driver"), TVDriverKindInfo::rawValue(driver)},
    };
    // Optional fields are left out when unset, not written as null; the reader accepts both as
    // none.
    if (bonjourName)
        object.insert(QStringLiteral("bonjourName"), *bonjourName);
    if (pinnedCertificate)
        object.insert(QStringLiteral("pinnedCertificate"), *pinnedCertificate);
    for (const TVRecordData *family : TVDrivers::recordData())
        family->write(*this, object);
    return object;
}

// Reads all fields even after one has failed, since the reader remembers the failure. The check
// has to stay after the families' reads, or a bad value in their fields would go unnoticed.
std::optional<TVIdentity> TVIdentity::fromJson(const QJsonObject &object) {
    TVRecordReader reader(object);
    TVIdentity identity;
    identity.udn = reader.string(QStringLiteral("udn"));
    identity.friendlyName = reader.string(QStringLiteral("friendlyName"));
    identity.manufacturer = reader.string(QStringLiteral("manufacturer"));
    identity.modelName = reader.string(QStringLiteral("modelName"));
    identity.host = reader.string(QStringLiteral("host"));
    identity.controlPort = reader.integer(QStringLiteral("controlPort"));
    identity.renderingControlPath = reader.string(QStringLiteral("renderingControlPath"));
    identity.bonjourName = reader.optionalString(QStringLiteral("bonjourName"));
    identity.driver = reader.driver();
    identity.pinnedCertificate = reader.optionalString(QStringLiteral("pinnedCertificate"));
    for (const TVRecordData *family : TVDrivers::recordData())
        family->read(reader, identity);
    if (reader.failed())
        return std::nullopt;
    return identity;
}

QByteArray TVIdentity::encoded() const { return QJsonDocument(toJson()).toJson(QJsonDocument::Compact); }

std::optional<TVIdentity> TVIdentity::decoded(const QByteArray &data) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    // Valid JSON whose top level is an array is turned down here too, before any field is read.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return fromJson(document.object());
}

} // namespace halvorane
