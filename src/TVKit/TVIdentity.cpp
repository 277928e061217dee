#include "TVKit/TVIdentity.h"

#include "TVKit/TVDrivers.h"

#include <QJsonDocument>
#include <cmath>
#include <limits>

namespace halvorane {

namespace {

const QString tvPrefix = QStringLiteral("[TV] ");

// Reading one JSON object; the first value of a wrong type marks the whole record as failed.
class RecordReader {
public:
    explicit RecordReader(const QJsonObject &object) : m_object(object) {}

    bool failed() const { return m_failed; }

    QString string(const QString &key) {
        const QJsonValue value = m_object.value(key);
        if (!value.isString())
            m_failed = true;
        return value.toString();
    }

    int integer(const QString &key) {
        const QJsonValue value = m_object.value(key);
        const double number = value.toDouble();
        if (!value.isDouble() || std::trunc(number) != number || number < std::numeric_limits<int>::min() ||
            number > std::numeric_limits<int>::max()) {
            m_failed = true;
            return 0;
        }
        return static_cast<int>(number);
    }

    // Absent or null reads as none.
    std::optional<QString> optionalString(const QString &key) {
        const QJsonValue value = m_object.value(key);
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        return string(key);
    }

    std::optional<QMap<QString, QString>> optionalStringMap(const QString &key) {
        const QJsonValue value = m_object.value(key);
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        if (!value.isObject()) {
            m_failed = true;
            return std::nullopt;
        }
        QMap<QString, QString> map;
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!it.value().isString())
                m_failed = true;
            map.insert(it.key(), it.value().toString());
        }
        return map;
    }

    TVDriverKind driver() {
        const auto raw = optionalString(QStringLiteral("driver"));
        if (!raw)
            return TVDriverKind::upnp;
        const auto kind = TVDriverKindInfo::fromRawValue(*raw);
        if (!kind)
            m_failed = true;
        return kind.value_or(TVDriverKind::upnp);
    }

private:
    const QJsonObject &m_object;
    bool m_failed = false;
};

} // namespace

QString TVIdentity::tvDisplayName() const {
    return friendlyName.startsWith(tvPrefix) ? friendlyName.mid(tvPrefix.size()) : friendlyName;
}

bool TVIdentity::isSamsung() const {
    return driver == TVDriverKind::upnp && manufacturer.contains(QStringLiteral("samsung"), Qt::CaseInsensitive);
}

TVFeatures TVIdentity::tvFeatures() const {
    const TVDriver &family = TVDrivers::of(driver);
    if (androidRemote)
        return family.featuresWithKeyboardRemote;
    return family.features(*this);
}

bool TVIdentity::offersKey(const TVRemoteKey &key) const {
    if (key.appValue())
        return tvFeatures().testFlag(TVFeature::apps);
    // A keyboard remote sends the keys an Android TV has.
    const TVDriverKind keys = androidRemote ? TVDriverKind::androidTV : driver;
    return TVDrivers::of(keys).offersKey(*this, key);
}

std::shared_ptr<TVRemoteControl> TVIdentity::makeRemote() const {
    if (androidRemote)
        return TVDrivers::makeKeyboardRemote(host, *androidRemote);
    const auto make = TVDrivers::of(driver).makeRemote;
    return make ? make(*this) : nullptr;
}

std::shared_ptr<AndroidTVRemote> TVIdentity::makeTypingRemote() const {
    std::optional<QString> fingerprint = androidRemote;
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
    if (bonjourName)
        object.insert(QStringLiteral("bonjourName"), *bonjourName);
    if (pinnedCertificate)
        object.insert(QStringLiteral("pinnedCertificate"), *pinnedCertificate);
    if (androidRemote)
        object.insert(QStringLiteral("androidRemote"), *androidRemote);
    if (sonyCodes) {
        QJsonObject codes;
        for (auto it = sonyCodes->begin(); it != sonyCodes->end(); ++it)
            codes.insert(it.key(), it.value());
        object.insert(QStringLiteral("sonyCodes"), codes);
    }
    return object;
}

std::optional<TVIdentity> TVIdentity::fromJson(const QJsonObject &object) {
    RecordReader reader(object);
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
    identity.androidRemote = reader.optionalString(QStringLiteral("androidRemote"));
    identity.sonyCodes = reader.optionalStringMap(QStringLiteral("sonyCodes"));
    if (reader.failed())
        return std::nullopt;
    return identity;
}

QByteArray TVIdentity::encoded() const { return QJsonDocument(toJson()).toJson(QJsonDocument::Compact); }

std::optional<TVIdentity> TVIdentity::decoded(const QByteArray &data) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return fromJson(document.object());
}

} // namespace halvorane
