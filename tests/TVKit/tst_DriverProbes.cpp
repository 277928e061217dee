/*
 * Checks how a collection of probes chooses the set for each TV family: an installed set comes
 * first, and without one the collection gives the same object as the shared collection. Addresses
 * are compared, so an equal copy would not pass.
 */
#include "TVKit/DriverProbes.h"
#include "TVKit/Roku/RokuProbes.h"
#include "TVKit/Sony/SonyProbes.h"
#include "support/Await.h"

#include <QtTest>

using namespace halvorane;

namespace {

// A Roku set that answers one name for every host.
class NamedRoku : public RokuProbes {
public:
    QCoro::Task<RokuECP::DeviceInfo> fetchDeviceInfo(QString) override {
        co_return RokuECP::DeviceInfo{"Scripted", "", "Roku", "1", true};
    }
};

} // namespace

class TestDriverProbes : public QObject {
    Q_OBJECT

private slots:
    void aFamilyWithoutAnInstalledSetGetsItsOwn() {
        const DriverProbes probes;
        QCOMPARE(&RokuProbes::of(&probes), &RokuProbes::of(&DriverProbes::shared()));
        QCOMPARE(&SonyProbes::of(&probes), &SonyProbes::of(&DriverProbes::shared()));
        // The two references have unrelated types, so both are cast to their common base before
        // comparing.
        QVERIFY(static_cast<FamilyProbes *>(&RokuProbes::of(&probes)) !=
                static_cast<FamilyProbes *>(&SonyProbes::of(&probes)));
    }

    void anInstalledSetStandsInForItsFamilyOnly() {
        DriverProbes probes;
        NamedRoku roku;
        // Taken before the install, to show later that the Sony set is still the same object.
        SonyProbes &ownSony = SonyProbes::of(&probes);
        probes.install(TVDriverKind::roku, &roku);
        QCOMPARE(&RokuProbes::of(&probes), &roku);
        QCOMPARE(test::await(RokuProbes::of(&probes).fetchDeviceInfo("127.0.0.1")).name, "Scripted");
        QCOMPARE(&SonyProbes::of(&probes), &ownSony);
        // Installed on one collection, not on the shared one.
        QVERIFY(&RokuProbes::of(&DriverProbes::shared()) != &roku);

        // Installing null removes the set, and the family falls back to the shared one.
        probes.install(TVDriverKind::roku, nullptr);
        QCOMPARE(&RokuProbes::of(&probes), &RokuProbes::of(&DriverProbes::shared()));
    }
};

QTEST_GUILESS_MAIN(TestDriverProbes)
#include "tst_DriverProbes.moc"
