#pragma once
// The record of one chosen TV: who it is, where it is, which protocol drives it and what pairing
// learnt; its JSON form (under "selectedTV"), and what follows from it: the name shown, the
// features, the keys offered and the driver objects for remote keys and typing. The fields of one
// family (`androidRemote`, `sonyCodes`), their JSON and the Samsung rule are the family's own,
// reached through the registry.

#include "TVKit/TVDriverKind.h"
#include "TVKit/TVFeatures.h"
#include "TVKit/TVRemoteKey.h"

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <memory>
#include <optional>

namespace halvorane {

class AndroidTVRemote;
class TVRemoteControl;

class TVIdentity {
public:
    QString udn;
    QString friendlyName;
    QString manufacturer;
    QString modelName;
    QString host;
    int controlPort = 0;
    QString renderingControlPath;
    std::optional<QString> bonjourName;
    TVDriverKind driver = TVDriverKind::upnp;
    std::optional<QString> pinnedCertificate;
    std::optional<QString> androidRemote;
    std::optional<QMap<QString, QString>> sonyCodes;

    bool operator==(const TVIdentity &) const = default;

    // `friendlyName` without a leading "[TV] ".
    QString tvDisplayName() const;
    // A UPnP record whose maker contains "samsung" in any letter case.
    bool isSamsung() const;
    TVFeatures tvFeatures() const;
    bool offersKey(const TVRemoteKey &key) const;

    // The driver for this TV's remote keys; none for Android TV and Roku (the store's key-volume
    // controller serves them) and for plain UPnP renderers.
    std::shared_ptr<TVRemoteControl> makeRemote() const;
    // The Android TV session that types text into this TV, when it has one.
    std::shared_ptr<AndroidTVRemote> makeTypingRemote() const;

    QJsonObject toJson() const;
    // None when a required key is missing, a value has the wrong type or the driver is unknown.
    static std::optional<TVIdentity> fromJson(const QJsonObject &object);
    // The compact JSON document; none when the data is not one JSON object holding a record.
    QByteArray encoded() const;
    static std::optional<TVIdentity> decoded(const QByteArray &data);
};

} // namespace halvorane
