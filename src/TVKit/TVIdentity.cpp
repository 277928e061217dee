#include "TVKit/TVIdentity.h"

#include "TVKit/AndroidTV/AndroidTVRemote.h"
#include "TVKit/ClientAppName.h"
#include "TVKit/LGWebOS/LGWebOSRemote.h"
#include "TVKit/Roku/RokuRemote.h"
#include "TVKit/Samsung/SamsungRemote.h"
#include "TVKit/Sony/SonyBraviaRemote.h"

#include <QJsonDocument>
#include <cmath>
#include <limits>

namespace halvorane {

namespace {

const QString tvPrefix = QStringLiteral("[TV] ");

constexpr TVFeatures featuresOf(int raw) { return TVFeatures::fromInt(raw); }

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
    if (driver == TVDriverKind::androidTV)
        return featuresOf(0x76);
    if (androidRemote)
        return featuresOf(driver == TVDriverKind::roku ? 0x76 : 0x77);
    if (isSamsung())
        return featuresOf(0x7f);
    switch (driver) {
    case TVDriverKind::upnp: return featuresOf(0x07);
    case TVDriverKind::roku: return featuresOf(0x7e);
    case TVDriverKind::lgWebOS:
    case TVDriverKind::sony:
    case TVDriverKind::androidTV: break;
    }
    return featuresOf(0x7f);
}

bool TVIdentity::offersKey(const TVRemoteKey &key) const {
    if (key.appValue())
        return tvFeatures().testFlag(TVFeature::apps);
    if (driver == TVDriverKind::androidTV || androidRemote)
        return androidTVKeyCode(key).has_value();
    if (driver == TVDriverKind::roku)
        return rokuKeyName(key).has_value();
    if (driver == TVDriverKind::sony)
        return SonyBraviaRemote::irccCode(key, sonyCodes).has_value();
    return true;
}

std::shared_ptr<TVRemoteControl> TVIdentity::makeRemote() const {
    if (androidRemote)
        return std::make_shared<AndroidTVRemote>(host, *androidRemote, clientAppName(), false);
    if (driver == TVDriverKind::lgWebOS)
        return std::make_shared<LGWebOSRemote>(*this);
    if (driver == TVDriverKind::sony)
        return std::make_shared<SonyBraviaRemote>(host, udn, SonyBravia::Link{host, pinnedCertificate}, sonyCodes);
    if (isSamsung())
        return std::make_shared<SamsungRemote>(host, udn);
    return nullptr;
}

std::shared_ptr<AndroidTVRemote> TVIdentity::makeTypingRemote() const {
    std::optional<QString> fingerprint = androidRemote;
    if (driver == TVDriverKind::androidTV)
        fingerprint = udn;
    if (!fingerprint)
        return nullptr;
    return std::make_shared<AndroidTVRemote>(host, *fingerprint, clientAppName(), true);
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
