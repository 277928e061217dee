#pragma once
// The driver registry: for each driver kind, one entry with everything the shared TV code needs of
// that family: its names, its volume and remote drivers, what its TVs can do, how one is
// identified, confirmed at a new address and found again (its probe set, its SSDP search), which
// of its errors mean the TV did not answer, its port survey lines, and the pairing kind it needs.
// A new family is its folder under TVKit/ (drivers, identification steps, pairing flow and its
// entry in `<Family>Driver.cpp`), its `TVDriverKind` case and one line in TVDrivers.cpp's table.

#include "TVKit/SSDPSearch.h"
#include "TVKit/TVDriverKind.h"
#include "TVKit/TVFeatures.h"
#include "TVKit/TVIdentifier.h"

#include <QCoroTask>
#include <QLatin1String>
#include <QList>
#include <exception>
#include <memory>
#include <optional>
#include <span>

namespace halvorane {

class AndroidTVRemote;
class DriverProbes;
class FamilyProbes;
class TVRemoteControl;
class TVRemoteKey;
struct TVPairingKind;
struct TVRecordData;
class VolumeControl;
class VolumeKeyControl;

// When a keyboard remote (an Android TV remote session on the TV's host) can be added.
enum class KeyboardRemoteOffer { never, withoutRemoteKeys, always };

// What discovery makes of an SSDP answer: the device it lists and the line it logs.
struct SSDPFinding {
    QString name;
    QString logLine;
};

// How discovery's SSDP pass looks for a family's TVs (none for a family with no target): one search
// for the target (maximum delay 1, a 2-second wait), the answers the filter keeps, and for each
// answer from a host not yet listed the family's look at it.
struct SSDPDiscovery {
    QLatin1String target;
    // Null keeps every answer.
    QList<SSDPSearch::Advertisement> (*replyFilter)(const QList<SSDPSearch::Advertisement> &answers);
    QCoro::Task<std::optional<SSDPFinding>> (*examine)(SSDPSearch::Advertisement answer, DriverProbes *probes);
    // Whether a stop during a look ends the pass before the device is listed; otherwise the look
    // under way still lists its device and the next answer ends the pass.
    bool stopDropsLook;
};

// A port the network scan probes on a TV-like host, with what it means there.
struct SurveyPort {
    quint16 port;
    QLatin1String meaning;
};

struct TVDriver {
    TVDriverKind kind;
    QLatin1String rawValue;    // the record's "driver" value
    QLatin1String displayName; // the compatibility report's name after "Driver: "

    // The absolute volume and mute; an `UnsupportedVolumeControl` when the family has none.
    std::shared_ptr<VolumeControl> (*makeVolumeControl)(const TVIdentity &identity);
    // The volume worked the way a remote's volume keys do; null when the family has absolute volume.
    std::shared_ptr<VolumeKeyControl> (*makeVolumeKeyControl)(const TVIdentity &identity);
    // The family's own remote-key driver; null when its TVs get keys only through a keyboard remote.
    std::shared_ptr<TVRemoteControl> (*makeRemote)(const TVIdentity &identity);

    // What a TV of the family can do, and what it can do once a keyboard remote is added.
    TVFeatures (*features)(const TVIdentity &identity);
    TVFeatures featuresWithKeyboardRemote;
    // Whether the family has a code for a plain or digit key (app keys follow the features).
    bool (*offersKey)(const TVIdentity &identity, const TVRemoteKey &key);
    KeyboardRemoteOffer keyboardRemote;

    // The family's own probe set (its drivers' calls); null for a family without probes.
    FamilyProbes &(*probes)();
    // Its place in the order an unknown host is tried, 1 first.
    int identificationRank;
    QCoro::Task<TVIdentifier::Result> (*identify)(QString host, std::optional<QString> bonjourName,
                                                  DriverProbes *probes);
    // The record to keep when the TV answering at `host` is the record's; fails otherwise.
    QCoro::Task<TVIdentity> (*confirm)(TVIdentity identity, QString host, DriverProbes *probes);
    // The Bonjour type relocation browses for the record's Bonjour name.
    QLatin1String relocationServiceType;
    // The SSDP search for the record's new host; null for families that do not announce themselves.
    QCoro::Task<std::optional<QString>> (*relocate)(TVIdentity identity);
    // How the TV chooser's discovery finds the family's TVs by SSDP.
    SSDPDiscovery ssdp;
    // Whether one of the family's errors means the TV did not answer (a key sender then looks for
    // it at another address); null when none does.
    bool (*meansUnreachable)(const std::exception &error);
    // The family's lines of the network scan's port survey.
    std::span<const SurveyPort> surveyPorts;
    // The scan's look at a host that names the family's REST interface; null for families without one.
    QCoro::Task<std::optional<QString>> (*surveyREST)(QString address, DriverProbes *probes);
    // The pairing the store runs when the identification says one is needed; null for families
    // whose TVs never ask for one.
    const TVPairingKind *pairing;
};

namespace TVDrivers {

const TVDriver &of(TVDriverKind kind);
// Every kind, in the order of the enumeration.
const QList<TVDriverKind> &allKinds();
// The order in which an unknown host is tried, by the entries' ranks: lgWebOS, roku, upnp, sony,
// androidTV.
const QList<TVDriverKind> &identificationOrder();
// Whether any family says the error means its TV did not answer.
bool meansUnreachable(const std::exception &error);
// The families' own fields of the record, each written and read whatever the record's driver.
const QList<const TVRecordData *> &recordData();
// Whether the record is a Samsung TV (a UPnP renderer whose remote keys go to Samsung's socket).
bool isSamsung(const TVIdentity &identity);
// The pairing kinds the entries name, each once, in the order of the entries.
const QList<const TVPairingKind *> &pairingKinds();
// Whether the TV at `host` answers on both ports of a keyboard remote's service.
QCoro::Task<bool> answersKeyboardRemote(QString host);
// An Android TV remote session with the TV at `host`, pinned to `fingerprint`: an Android TV's
// own, or a keyboard remote added to a TV of another family.
std::shared_ptr<AndroidTVRemote> makeAndroidTVRemote(const QString &host, const QString &fingerprint, bool wantsText);
// The same session as a remote-key driver, without text.
std::shared_ptr<TVRemoteControl> makeKeyboardRemote(const QString &host, const QString &fingerprint);

} // namespace TVDrivers

// The store's two factories: the record's family's volume drivers.
std::shared_ptr<VolumeControl> makeVolumeControl(const TVIdentity &identity);
std::shared_ptr<VolumeKeyControl> makeVolumeKeyControl(const TVIdentity &identity);

} // namespace halvorane
