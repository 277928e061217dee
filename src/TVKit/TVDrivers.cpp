/*
 * Gathers the families' entries, each defined elsewhere, into one table of pointers and answers
 * the shared TV code's lookups from it. A kind leads to its entry, and the entry's function
 * pointers and data do the family-specific work. The derived lists are built from the table on
 * first use and then kept, so the references handed out stay valid.
 */
#include "TVKit/TVDrivers.h"

#include "TVKit/AndroidTV/AndroidTVRecord.h"
#include "TVKit/Sony/SonyRecord.h"
#include "TVKit/TVPairingFlow.h"

#include <QtGlobal>
#include <algorithm>

namespace halvorane {

// Each family's entry, defined in its folder.
extern const TVDriver upnpDriver;
extern const TVDriver androidTVDriver;
extern const TVDriver lgWebOSDriver;
extern const TVDriver rokuDriver;
extern const TVDriver sonyDriver;

namespace {

// In the order of the enumeration.
const TVDriver *const drivers[] = {&upnpDriver, &androidTVDriver, &lgWebOSDriver, &rokuDriver, &sonyDriver};

} // namespace

const TVDriver &TVDrivers::of(TVDriverKind kind) {
    for (const TVDriver *driver : drivers)
        if (driver->kind == kind)
            return *driver;
    // Reached only when a kind has no line in the table; the program ends here, so callers never
    // get a missing entry to check for.
    qFatal("No driver entry for the driver kind %d", int(kind));
}

const QList<TVDriverKind> &TVDrivers::allKinds() {
    static const QList<TVDriverKind> kinds = [] {
        QList<TVDriverKind> all;
        for (const TVDriver *driver : drivers)
            all.append(driver->kind);
        return all;
    }();
    return kinds;
}

const QList<TVDriverKind> &TVDrivers::identificationOrder() {
    static const QList<TVDriverKind> order = [] {
        QList<const TVDriver *> ranked(std::begin(drivers), std::end(drivers));
        // The sort isn't stable, so two entries with the same rank could come out in either order;
        // ranks must differ.
        std::sort(ranked.begin(), ranked.end(),
                  [](const TVDriver *a, const TVDriver *b) { return a->identificationRank < b->identificationRank; });
        QList<TVDriverKind> kinds;
        for (const TVDriver *driver : ranked)
            kinds.append(driver->kind);
        return kinds;
    }();
    return order;
}

bool TVDrivers::meansUnreachable(const std::exception &error) {
    // Asks each family in turn, whichever one's TV raised the error, and skips those whose pointer
    // is null.
    return std::any_of(std::begin(drivers), std::end(drivers), [&](const TVDriver *driver) {
        return driver->meansUnreachable && driver->meansUnreachable(error);
    });
}

const QList<const TVRecordData *> &TVDrivers::recordData() {
    static const QList<const TVRecordData *> data{&androidTVRecordData, &sonyRecordData};
    return data;
}

const QList<const TVPairingKind *> &TVDrivers::pairingKinds() {
    // Entries that point to the same pairing object yield it once, at its first place; the
    // comparison is by address, not by method.
    static const QList<const TVPairingKind *> kinds = [] {
        QList<const TVPairingKind *> named;
        for (const TVDriver *driver : drivers)
            if (driver->pairing && !named.contains(driver->pairing))
                named.append(driver->pairing);
        return named;
    }();
    return kinds;
}

const TVPairingKind &TVDrivers::pairingKind(TVPairingFlow::Method method) {
    for (const TVPairingKind *kind : pairingKinds())
        if (kind->method == method)
            return *kind;
    qFatal("No pairing kind for the pairing method %d", int(method));
}

std::shared_ptr<VolumeControl> makeVolumeControl(const TVIdentity &identity) {
    return TVDrivers::of(identity.driver).makeVolumeControl(identity);
}

std::shared_ptr<VolumeKeyControl> makeVolumeKeyControl(const TVIdentity &identity) {
    // Unlike the absolute volume maker, which is called unchecked and so must be set in each
    // entry, this one may be null.
    const auto make = TVDrivers::of(identity.driver).makeVolumeKeyControl;
    return make ? make(identity) : nullptr;
}

} // namespace halvorane
