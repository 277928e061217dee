#include "Platform/UserDefaults.h"
#include "TVKit/AndroidTV/AndroidTVCodePairing.h"
#include "TVKit/AndroidTV/AndroidTVError.h"
#include "TVKit/AndroidTV/AndroidTVPairing.h"
#include "TVKit/TVStore.h"
#include "support/Await.h"
#include "support/FakePairingSessions.h"
#include "support/StoreFixture.h"
#include "support/TVRecord.h"
#include "support/TVStoreTestAccess.h"

#include <QSignalSpy>
#include <QtTest>

using namespace halvorane;
using Access = TVStoreTestAccess;

namespace {

// A key controller that does nothing except count its disconnects, so a test can tell whether the
// store kept or dropped it.
class CountingKeyControl : public VolumeKeyControl {
public:
    // Points into the test object, so the count can still be read after the store has let the
    // controller go.
    int *disconnects;
    explicit CountingKeyControl(int *counter) : disconnects(counter) {}
    QCoro::Task<KeyVolumeState> keyVolumeState() override { co_return {}; }
    QCoro::Task<> stepVolume(bool) override { co_return; }
    QCoro::Task<> toggleMute() override { co_return; }
    void observeVolumeReports(ReportHandler) override {}
    QCoro::Task<> disconnect() override {
        ++*disconnects;
        co_return;
    }
};

// Calls with the same arguments give equal records, which lets tests compare a selected or stored
// TV with a fresh tv().
TVIdentity tv(const QString &udn = QStringLiteral("uuid:a"), TVDriverKind driver = TVDriverKind::roku) {
    return test::TVRecord(driver).udn(udn).name("TV").maker("").model("").port(8060).controlPath("");
}

// Records what a close watcher of the session learns, once it has.
QCoro::Task<> watchClose(std::shared_ptr<AndroidTVPairing> session, std::optional<std::optional<QString>> *saw) {
    *saw = co_await session->waitUntilClosedByTV();
}

} // namespace

class TestTVStore : public QObject, test::StoreFixture {
    Q_OBJECT

    int disconnects = 0;
    // The log grows over the whole run; tests look only at the messages from this position on.
    qsizetype logStart = 0;

    // A store of its own on the fixture's settings: a test makes several, one after another.
    std::unique_ptr<TVStore> makeStore() {
        // The first factory makes the volume controller, the second the key controller. Every key
        // controller adds to the same counter, whichever store or TV it was made for.
        return std::make_unique<TVStore>(
            *defaults, [](const TVIdentity &) { return std::make_shared<UnsupportedVolumeControl>(); },
            [this](const TVIdentity &) { return std::make_shared<CountingKeyControl>(&disconnects); });
    }

    // Picks out the status lines, so other network messages do not disturb the comparisons.
    QStringList statusLines() const {
        QStringList lines;
        for (const QString &line : log.messages("network").mid(logStart)) {
            if (line.startsWith("TV status: "))
                lines.append(line);
        }
        return lines;
    }

private slots:

    void init() {
        renewSettings();
        disconnects = 0;
        logStart = log.messages("network").size();
    }

    void firstStartIsEmpty() {
        const auto store = makeStore();
        QVERIFY(!store->selected());
        QCOMPARE(store->status(), TVStore::Status::notConfigured());
        QVERIFY(!store->isNotAnswering());
        QVERIFY(store->features() == TVFeatures());
        // Starting without a TV is not a status change, so notConfigured is not logged.
        QVERIFY(statusLines().isEmpty());
    }

    void aStoredRecordIsLoaded() {
        // Written before the store is made, because the constructor is what loads the record.
        defaults->setData("selectedTV", tv().encoded());
        bool hookCalled = false;
        const auto store = makeStore();
        store->onSelectionChange = [&] { hookCalled = true; };
        QCOMPARE(store->selected(), std::optional(tv()));
        QCOMPARE(store->status(), TVStore::Status::checking());
        // Unlike an empty start, a loaded TV begins in checking, and that is logged.
        QCOMPARE(statusLines(), QStringList{"TV status: checking"});
        QVERIFY(!hookCalled);
        QCOMPARE(store->features().toInt(), 0x7e);
    }

    void aStoredRecordSurvivesARestart() {
        {
            // The block ends the first store before the settings are opened again.
            const auto store = makeStore();
            store->selectTV(tv("uuid:kept", TVDriverKind::upnp));
        }
        // A second settings object on the same file, so the record has to come from what was
        // written and not from the first object's memory.
        UserDefaults reopened(defaults->filePath());
        // Loading a record needs no controller, so no factories are given.
        TVStore store(reopened, nullptr, nullptr);
        QCOMPARE(store.selected()->udn, "uuid:kept");
    }

    void badStoredDataStartsEmpty_data() {
        QTest::addColumn<QVariant>("stored");
        QTest::newRow("not JSON") << QVariant(QByteArray("{nope"));
        // Readable JSON is not enough: a driver name that is not known rejects the whole record.
        QTest::newRow("unknown driver") << QVariant(QByteArray(R"({"udn":"u","friendlyName":"f","manufacturer":"m",
            "modelName":"m","host":"h","controlPort":1,"renderingControlPath":"","driver":"philips"})"));
        // The content is a valid record, but the value has the wrong type: the store accepts bytes
        // only.
        QTest::newRow("a string, not data") << QVariant(QString::fromLatin1(tv().encoded()));
    }
    void badStoredDataStartsEmpty() {
        QFETCH(QVariant, stored);
        defaults->setValue("selectedTV", stored);
        const auto store = makeStore();
        QVERIFY(!store->selected());
        QCOMPARE(store->status(), TVStore::Status::notConfigured());
        QVERIFY(statusLines().isEmpty());
        // The rejected value stays in the settings as it was; starting empty neither removes nor
        // overwrites it.
        QCOMPARE(defaults->value("selectedTV"), stored);
    }

    void statusLinesAndIsNotAnswering() {
        const auto store = makeStore();
        QSignalSpy changed(store.get(), &TVStore::statusChanged);
        Access::setStatus(*store, TVStore::Status::unreachable("The request timed out."));
        // An equal status is no change: it gives no second signal and no second log line. That is
        // why the five calls in this test leave four lines.
        Access::setStatus(*store, TVStore::Status::unreachable("The request timed out."));
        QCOMPARE(changed.size(), 1);
        QVERIFY(store->isNotAnswering());
        Access::setStatus(*store, TVStore::Status::checking());
        // Checking after unreachable still counts as not answering; only the reachable status
        // below ends it. A new check therefore does not hide the problem before it has a result.
        QVERIFY(store->isNotAnswering());
        Access::setStatus(*store, TVStore::Status::reachable(std::nullopt, std::nullopt));
        QVERIFY(!store->isNotAnswering());
        // Going from unknown values to known ones is a change of its own; a value that is not
        // known is logged as "?".
        Access::setStatus(*store, TVStore::Status::reachable(17, false));
        QCOMPARE(statusLines(),
                 (QStringList{"TV status: unreachable (The request timed out.)", "TV status: checking",
                              "TV status: reachable volume=? muted=?", "TV status: reachable volume=17 muted=false"}));
    }

    void statusEquality() {
        // A volume that is not known differs from volume 0. If the two were equal, learning that
        // the volume is 0 would not count as a change.
        QVERIFY(TVStore::Status::reachable(std::nullopt, false) != TVStore::Status::reachable(0, false));
        QVERIFY(TVStore::Status::unreachable("a") != TVStore::Status::unreachable("b"));
        QCOMPARE(TVStore::Status::reachable(5, true).text(), "reachable volume=5 muted=true");
    }

    void selectingTheSameRecordAgain() {
        const auto store = makeStore();
        int hooks = 0;
        store->onSelectionChange = [&] { ++hooks; };
        store->selectTV(tv());
        // Asking for the remote makes the key controller, so there is one that the second
        // selection could wrongly disconnect.
        QVERIFY(store->keyRemote() == nullptr); // the counting controller sends no keys
        Access::setCanAddRemote(*store, true);
        Access::setIsRefused(*store, true);
        // Removed so that the check below proves the second selection writes the record again,
        // even though it is the same.
        defaults->remove("selectedTV");
        // Made after the first selection, so it counts only signals from the second.
        QSignalSpy selectedChanged(store.get(), &TVStore::selectedChanged);
        store->selectTV(tv());
        QCOMPARE(selectedChanged.size(), 0);
        QVERIFY(store->canAddRemote());
        QVERIFY(store->isRefused());
        QCOMPARE(disconnects, 0);
        QCOMPARE(TVIdentity::decoded(defaults->data("selectedTV").value_or(QByteArray())), std::optional(tv()));
        // The hook runs on each selection, here 1 + 1 = 2, while selectedChanged is sent only when
        // the record differs.
        QCOMPARE(hooks, 2);
    }

    void anotherDriverDropsTheKeyController() {
        const auto store = makeStore();
        store->selectTV(tv());
        QVERIFY(!store->keyRemote()); // made and kept, though it sends no keys
        Access::setManagesVolume(*store, true);
        // The udn stays the same and only the driver changes, so the driver alone must be enough
        // to drop the controller.
        TVIdentity other = tv();
        other.driver = TVDriverKind::androidTV;
        store->selectTV(other);
        QVERIFY(!store->managesVolume());
        // selectTV does not wait for the disconnect coroutine, so the count is polled for up to
        // two seconds.
        QTRY_COMPARE_WITH_TIMEOUT(disconnects, 1, 2000);
    }

    void anotherTVClearsRefusalAndRemoteOffer() {
        const auto store = makeStore();
        store->selectTV(tv());
        Access::setIsRefused(*store, true);
        Access::setCanAddRemote(*store, true);
        // Both flags belong to one TV. Another udn clears them, while selecting the same record
        // again keeps them.
        store->selectTV(tv("uuid:b"));
        QVERIFY(!store->isRefused());
        QVERIFY(!store->canAddRemote());
    }

    void keyboardRemoteComesFromTheDefaults() {
        const auto store = makeStore();
        TVIdentity passed = tv();
        // The caller's value is discarded: the store fills this field from the setting
        // "androidRemote." followed by the udn, and leaves it empty if there is none.
        passed.androidRemote = "sha256:from-caller";
        store->selectTV(passed);
        QVERIFY(!store->selected()->androidRemote);
        QVERIFY(!TVIdentity::decoded(*defaults->data("selectedTV"))->androidRemote);
        defaults->setString("androidRemote.uuid:a", "sha256:stored");
        // The setting is read at each selection, so selecting the same TV again picks up a remote
        // stored in between.
        store->selectTV(tv());
        QCOMPARE(store->selected()->androidRemote, "sha256:stored");
        // With a keyboard remote, one bit fewer is set than for the same TV in
        // aStoredRecordIsLoaded: 0x7e without 0x08 is 0x76.
        QCOMPARE(store->features().toInt(), 0x76);
    }

    void volumeRecords() {
        const auto store = makeStore();
        store->recordVolume(TVStore::VolumeRecord::works);
        // Without a selected TV there is no udn to complete the key, and nothing may be stored
        // under the bare prefix.
        QVERIFY(defaults->value("volumeRecord.").isNull());
        // The udn goes into the settings key as it is, so a slash and a backslash must survive
        // both writing and reading.
        store->selectTV(tv("uuid:with/slash\\and"));
        QVERIFY(!store->volumeRecord());
        store->recordVolume(TVStore::VolumeRecord::ignored);
        QCOMPARE(defaults->string("volumeRecord.uuid:with/slash\\and"), "ignored");
        QCOMPARE(store->volumeRecord(), std::optional(TVStore::VolumeRecord::ignored));
        // Stored names are matched by exact case: "Works" is not a known value and reads as no
        // record.
        defaults->setString("volumeRecord.uuid:with/slash\\and", "Works");
        QVERIFY(!store->volumeRecord());
    }

    void droppingWithoutAControllerOnlyResetsManagesVolume() {
        const auto store = makeStore();
        Access::setManagesVolume(*store, false);
        store->dropKeyControl();
        QVERIFY(!store->managesVolume());
        // No key controller was ever made, so there is nothing to disconnect.
        QCOMPARE(disconnects, 0);
    }

    void cancellingAnAndroidTVPairingIsQuiet() {
        const auto store = makeStore();
        const auto session = std::make_shared<test::FakeAndroidTVPairing>("192.168.1.30");
        // The flow gets this very session from its factory, so the test can watch the object that
        // the store will cancel.
        const auto flow = std::make_shared<AndroidTVCodePairing>([session](const QString &) { return session; });
        test::await(flow->start(store.get(), "192.168.1.30", std::nullopt, std::nullopt));
        // start was given only the address, which fills both of the first two fields.
        QCOMPARE(store->pendingPairing(),
                 std::optional(TVStore::PendingPairing{"192.168.1.30", "192.168.1.30", std::nullopt,
                                                       TVStore::PendingPairing::Method::code, false, false}));
        // Moved past the lines logged by starting the pairing, so that only those from the cancel
        // are compared.
        logStart = log.messages("network").size();
        // The outer optional is empty until the watcher has an answer. The inner one is empty if
        // the pairing was closed from this side and holds the message if it ended with an error.
        std::optional<std::optional<QString>> watcherSaw;
        // Started before the cancel, so the watcher is already waiting when the session finishes.
        auto watcher = watchClose(session, &watcherSaw);
        test::await(store->cancelPairing());
        QVERIFY(!store->pendingPairing());
        QVERIFY(session->isFinishedByUs());
        QTRY_VERIFY_WITH_TIMEOUT(watcherSaw.has_value(), 2000);
        // An answer without a message: a cancel by the user is not reported to watchers as an
        // error.
        QCOMPARE(*watcherSaw, std::optional<QString>());
        const QStringList lines = log.messages("network").mid(logStart);
        QCOMPARE(lines, QStringList{"TV pairing cancelled"});
    }

    void aPairingEndedByTheTVTellsItsWatchers() {
        const auto session = std::make_shared<AndroidTVPairing>("192.168.1.30");
        std::optional<std::optional<QString>> watcherSaw;
        auto watcher = watchClose(session, &watcherSaw);
        session->end(std::make_exception_ptr(TypedError<AndroidTVError>(AndroidTVError::pairingClosed)));
        // The first end decides. This second one neither replaces the reason nor logs another
        // line, as the checks below show.
        session->end(std::make_exception_ptr(TypedError<AndroidTVError>(AndroidTVError::noResponse)));
        QTRY_VERIFY_WITH_TIMEOUT(watcherSaw.has_value(), 2000);
        const QString closed = errorMessage(AndroidTVError::pairingClosed);
        QCOMPARE(*watcherSaw, std::optional(closed));
        QCOMPARE(log.messages("network").mid(logStart), QStringList{"Android TV pairing: ended (" + closed + ")"});
        std::optional<std::optional<QString>> later;
        // A watcher that asks after the end still gets the stored reason and does not wait for a
        // close that has already happened.
        test::await(watchClose(session, &later));
        QCOMPARE(later, std::optional<std::optional<QString>>(closed));
    }

    void cancellingNothingLogsNothing() {
        const auto store = makeStore();
        // Cancelling with no pairing pending must still complete, or this await would not succeed.
        test::await(store->cancelPairing());
        QVERIFY(log.messages("network").mid(logStart).isEmpty());
    }
};

// Needs an event loop for the coroutines and the polling checks, but no display.
QTEST_GUILESS_MAIN(TestTVStore)
#include "tst_TVStore.moc"
