/*
 * Tests the store's volume and mute commands on two kinds of TV: a fake UPnP renderer that takes
 * absolute levels over HTTP, and a fake controller that knows just presses of up, down and mute.
 * The driver in the selected record decides which of them a command reaches. Many tests slow the
 * renderer, start one command, queue others while it waits, and then await the first, which
 * carries the queued work through to the read-back. The writes the renderer recorded show how the
 * requests were merged, and the store's status, volume record and error log show how the outcome
 * was judged.
 */
#include "Platform/URLError.h"
#include "Platform/UserDefaults.h"
#include "TVKit/TVDrivers.h"
#include "TVKit/TVError.h"
#include "TVKit/TVStore.h"
#include "support/Await.h"
#include "support/FakeUPnPRenderer.h"
#include "support/StoreFixture.h"
#include "support/TVRecord.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

using namespace halvorane;
using test::FakeUPnPRenderer;

namespace {

// A key-volume TV (Android TV, Roku) that records its presses; one press can be made to fail.
class FakeKeyControl : public VolumeKeyControl, public TVRemoteControl {
public:
    QList<bool> presses; // true for volume up
    int muteToggles = 0;
    int failingPress = -1; // index of the press that fails
    bool failsMute = false;
    // The store's callback, kept so a test can play a report from the TV. It is empty until the
    // store registers one.
    ReportHandler handler;

    // Answers with a default state, so a key TV that has reported nothing is reachable with
    // neither level nor mute known.
    QCoro::Task<KeyVolumeState> keyVolumeState() override { co_return {}; }
    QCoro::Task<> stepVolume(bool up) override {
        // The size before the append is the index of this press. With failingPress 1 the first
        // press finds 0 and passes; the second finds 1, is recorded and then fails, so the list
        // includes the press that failed. The default of -1 matches no size.
        if (presses.size() == failingPress) {
            presses.append(up);
            raise(URLError::timedOut);
        }
        presses.append(up);
        co_return;
    }
    QCoro::Task<> toggleMute() override {
        if (failsMute)
            raise(URLError::cannotConnectToHost);
        ++muteToggles;
        co_return;
    }
    void observeVolumeReports(ReportHandler h) override { handler = std::move(h); }
    QCoro::Task<> disconnect() override { co_return; }

    QString host() const override { return QStringLiteral("127.0.0.1"); }
    // The same identifier that rokuTV() puts in the record.
    QString tvID() const override { return QStringLiteral("roku:X1"); }
    QCoro::Task<bool> sendRemoteKey(TVRemoteKey) override { co_return false; }
    void closeRemote() override {}
};

// A Roku reached through its volume keys (the fake key controller above).
TVIdentity rokuTV() { return test::TVRecord(FakeUPnPRenderer()).udn("roku:X1").driver(TVDriverKind::roku); }

// A SetVolume without its argument adds an empty entry instead of being left out, so the list has
// one entry for each write and a malformed one fails the comparison.
QStringList writtenVolumes(const FakeUPnPRenderer &renderer) {
    QStringList written;
    for (const auto &request : renderer.requests()) {
        if (request.action() == u"SetVolume")
            written.append(request.argument(QStringLiteral("DesiredVolume")).value_or(QString()));
    }
    return written;
}

// Reads and writes in the order they arrived, which lets a test check the whole exchange and not
// just its result.
QStringList actions(const FakeUPnPRenderer &renderer) {
    QStringList names;
    for (const auto &request : renderer.requests())
        names.append(request.action());
    return names;
}

} // namespace

class TestTVStoreVolume : public QObject, test::StoreFixture {
    Q_OBJECT

    std::unique_ptr<FakeUPnPRenderer> tv;
    // Shared with the factory in init(), so a test can arm failures and read presses on the very
    // object the store uses.
    std::shared_ptr<FakeKeyControl> keys;
    // Log records before this index belong to the setup and are left out by networkErrors().
    qsizetype logStart = 0;

    QStringList networkErrors() const {
        QStringList lines;
        for (const auto &record : log.records().mid(logStart)) {
            if (record.category == u"network" && record.type == SystemLog::Type::error)
                lines.append(record.message);
        }
        return lines;
    }

    // Starts an operation that waits behind the slow TV, and returns once the TV has its request.
    QCoro::Task<> startWhileTVIsSlow(QCoro::Task<> (TVStore::*operation)(qint64), qint64 value) {
        // The delay keeps the reply outstanding while the caller queues more work. It stays set,
        // so the requests that follow in the same run are slow as well.
        tv->setDelay(std::chrono::milliseconds(150));
        // The spy has to exist before the operation starts: a QCoro task runs at once up to its
        // first wait, and the request may go out within that call.
        QSignalSpy arrived(tv.get(), &FakeUPnPRenderer::requestReceived);
        auto task = (store.get()->*operation)(value);
        // wait() counts signals that come after it begins, so a request that had already arrived
        // would cost the full two seconds.
        if (arrived.isEmpty())
            arrived.wait(2000);
        // Returned unfinished. The caller queues its other commands first and then awaits this
        // task to let the run end.
        return task;
    }

private slots:

    void init() {
        renewSettings();
        tv = std::make_unique<FakeUPnPRenderer>();
        keys = std::make_shared<FakeKeyControl>();
        // A null control tells the store that this TV has no volume keys, which leaves it with
        // absolute levels. The capture is a shared pointer of its own, so the controller lives as
        // long as the factory does.
        auto keyControl = [k = keys](const TVIdentity &identity) -> std::shared_ptr<VolumeKeyControl> {
            return identity.driver == TVDriverKind::roku ? k : nullptr;
        };
        makeStore(makeVolumeControl, keyControl).selectTV(test::TVRecord(*tv));
        // Taken after the TV is selected, so whatever that logs is not counted as the test's own.
        logStart = log.records().size();
    }

    void cleanup() { closeStore(); }

    // Each operation waits on the slow TV while its store is destroyed; it resumes, finds the store
    // gone and ends there, asking the TV nothing more (the sanitizer run fails on any touch).
    void anOperationWhoseStoreIsGoneEndsAfterItsWait_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QStringList>("asked");
        // The set writes straight away, while a step and a mute toggle must first learn the
        // present state, so the read is all they get to send. A status check asks for level and
        // mute as one reading, hence two actions.
        QTest::newRow("set volume") << "set" << QStringList{"SetVolume"};
        QTest::newRow("volume step") << "step" << QStringList{"GetVolume"};
        QTest::newRow("mute") << "mute" << QStringList{"GetMute"};
        QTest::newRow("status check") << "refresh" << QStringList{"GetVolume", "GetMute"};
    }
    void anOperationWhoseStoreIsGoneEndsAfterItsWait() {
        QFETCH(QString, operation);
        QFETCH(QStringList, asked);
        tv->setDelay(std::chrono::milliseconds(150));
        QSignalSpy arrived(tv.get(), &FakeUPnPRenderer::requestReceived);
        QCoro::Task<> running = operation == "set"    ? store->setTVVolume(30)
                                : operation == "step" ? store->stepTVVolume(+1)
                                : operation == "mute" ? store->toggleTVMute()
                                                      : store->refreshStatus();
        QVERIFY(!arrived.isEmpty() || arrived.wait(2000));
        // The task is held by this function and not by the store, so it outlives the store while
        // suspended on the reply. When it resumes it must notice that before it reaches for a
        // member.
        store.reset();
        test::await(std::move(running));
        QStringList actions;
        for (const auto &request : tv->requests())
            actions.append(request.action());
        QCOMPARE(actions, asked);
    }

    void absoluteTargetsAreClamped_data() {
        QTest::addColumn<qint64>("asked");
        QTest::addColumn<QString>("written");
        QTest::newRow("150") << qint64(150) << "100";
        QTest::newRow("-5") << qint64(-5) << "0";
        QTest::newRow("42") << qint64(42) << "42";
    }
    void absoluteTargetsAreClamped() {
        QFETCH(qint64, asked);
        QFETCH(QString, written);
        // For 150 the TV is sent 100 and reads back 100, so the write counts as working and the
        // status shows the clamped level, not the one asked for.
        test::await(store->setTVVolume(asked));
        QCOMPARE(writtenVolumes(*tv), QStringList{written});
        QCOMPARE(store->status(), TVStore::Status::reachable(written.toLongLong(), false));
        QCOMPARE(store->volumeRecord(), std::optional(TVStore::VolumeRecord::works));
        QVERIFY(!store->isWritingVolume());
        // A base left behind would let the next step add to a level the TV may have left since,
        // instead of reading it afresh.
        QVERIFY(!store->volumeBase());
    }

    void newestTargetReplacesOneNotYetWritten() {
        auto first = startWhileTVIsSlow(&TVStore::setTVVolume, 20);
        // A write is already under way, so these calls return without sending anything and just
        // leave their target for that run. 30 overwrites 25, which never reaches the TV.
        test::await(store->setTVVolume(25));
        test::await(store->setTVVolume(30));
        QCOMPARE(store->volumeTarget(), std::optional<qint64>(30));
        test::await(std::move(first));
        QCOMPARE(writtenVolumes(*tv), (QStringList{"20", "30"}));
        QCOMPARE(tv->volume(), 30);
    }

    void stepsDuringAWriteAddUpFromTheValueWritten() {
        auto first = startWhileTVIsSlow(&TVStore::setTVVolume, 40);
        for (int i = 0; i < 3; ++i)
            test::await(store->stepTVVolume(+1));
        // Steps made during the write are counted, then applied together to the level that was
        // written: 40 + 3 = 43 in a single request.
        QCOMPARE(store->pendingSteps(), 3);
        test::await(std::move(first));
        QCOMPARE(writtenVolumes(*tv), (QStringList{"40", "43"}));
    }

    void aStepReadsTheLevelFirstAndJudgesTheReadBack() {
        tv->setVolume(17);
        test::await(store->stepTVVolume(+1));
        // The first GetVolume supplies the base of 17, the write asks for 18, and the last two
        // requests read the status back. The record says the volume works because the TV then
        // reports 18.
        QCOMPARE(actions(*tv), (QStringList{"GetVolume", "SetVolume", "GetVolume", "GetMute"}));
        QCOMPARE(writtenVolumes(*tv), QStringList{"18"});
        QCOMPARE(store->volumeRecord(), std::optional(TVStore::VolumeRecord::works));
        QCOMPARE(store->status(), TVStore::Status::reachable(18, false));
    }

    void aStepMovesATargetNotYetWritten() {
        auto first = startWhileTVIsSlow(&TVStore::setTVVolume, 10);
        test::await(store->setTVVolume(50));
        // With a target waiting there is no need to count the step separately: it changes the
        // target itself, from 50 to 49.
        test::await(store->stepTVVolume(-1));
        test::await(std::move(first));
        QCOMPARE(writtenVolumes(*tv), (QStringList{"10", "49"}));
    }

    void aTargetDiscardsPendingSteps() {
        auto first = startWhileTVIsSlow(&TVStore::setTVVolume, 10);
        test::await(store->stepTVVolume(+1));
        test::await(store->stepTVVolume(+1));
        // An absolute level overrides relative wishes made before it. Had the two steps survived,
        // the last write would have been 72.
        test::await(store->setTVVolume(70));
        QCOMPARE(store->pendingSteps(), 0);
        test::await(std::move(first));
        QCOMPARE(writtenVolumes(*tv), (QStringList{"10", "70"}));
    }

    void aBurstOfStepsCoalesces() {
        tv->setVolume(30);
        auto first = startWhileTVIsSlow(&TVStore::stepTVVolume, +1);
        for (int i = 0; i < 20; ++i)
            test::await(store->stepTVVolume(+1));
        test::await(std::move(first));
        QCOMPARE(tv->volume(), 51);
        // All 21 steps must arrive, 30 + 21 = 51, yet in few writes: those made while a request is
        // pending are summed. The bound is loose because timing decides how they fall between the
        // base read and the first write.
        QVERIFY2(writtenVolumes(*tv).size() <= 3, qPrintable(writtenVolumes(*tv).join(',')));
        QCOMPARE(tv->count("GetVolume"), 2); // the base at the start, the read-back at the end
    }

    void sumsSaturateInsteadOfWrapping() {
        auto first = startWhileTVIsSlow(&TVStore::setTVVolume, 10);
        test::await(store->setTVVolume(std::numeric_limits<qint64>::max()));
        // Signed overflow is undefined in C++, and a wrapped sum would be negative and go out as
        // 0. Held at the maximum, it is clamped to 100 like other high targets.
        test::await(store->stepTVVolume(+1));
        QCOMPARE(store->volumeTarget(), std::optional(std::numeric_limits<qint64>::max()));
        test::await(std::move(first));
        QCOMPARE(writtenVolumes(*tv), (QStringList{"10", "100"}));
    }

    void aTVThatKeepsAnotherLevelIsRecordedAsIgnoring() {
        // The renderer accepts the write but goes on reporting 60. The store believes the report:
        // the status shows 60, and the record says ignored and not failed, since the command
        // itself went through.
        tv->setReportedVolume(60);
        test::await(store->setTVVolume(100));
        QCOMPARE(networkErrors(), QStringList{"TV volume not applied: wrote 100, TV reports 60"});
        QCOMPARE(store->volumeRecord(), std::optional(TVStore::VolumeRecord::ignored));
        QCOMPARE(store->status(), TVStore::Status::reachable(60, false));
    }

    void aRefusingTVOnlySetsIsRefused() {
        // A read beforehand gives the status a real level, so the comparison below can show that a
        // refusal leaves it standing.
        test::await(store->readAbsoluteVolume(*store->selected()));
        const TVStore::Status before = store->status();
        tv->setStandingReply("SetVolume",
                             FakeUPnPRenderer::Reply{500, FakeUPnPRenderer::soapFault(501, "Action Failed")});
        test::await(store->setTVVolume(35));
        QVERIFY(store->isRefused());
        QCOMPARE(store->status(), before);
        // A refusal is still an answer. The TV counts as reachable, and just the volume record
        // turns to failed.
        QVERIFY(!store->isNotAnswering());
        QCOMPARE(store->volumeRecord(), std::optional(TVStore::VolumeRecord::failed));
        QCOMPARE(networkErrors(),
                 QStringList{"TV volume write failed: The TV refused the command (HTTP 500, error 501)."});
        QVERIFY(!store->isWritingVolume());

        // Without a standing reply the renderer accepts writes again, and the next one that
        // succeeds clears the refusal.
        tv->setStandingReply("SetVolume", std::nullopt);
        test::await(store->setTVVolume(36));
        QVERIFY(!store->isRefused());
    }

    void anUnreachableTVIsNotAnswering() {
        // Listening briefly and closing again yields a port number with no listener behind it, so
        // the connection is turned down at once and the test need not sit through a timeout.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        TVIdentity gone = test::TVRecord(*tv).udn("uuid:gone");
        // Read before close(), after which serverPort() would return 0.
        gone.controlPort = closed.serverPort();
        closed.close();
        store->selectTV(gone);
        test::await(store->stepTVVolume(+1));
        QCOMPARE(store->status(), TVStore::Status::unreachable("Could not connect to the server."));
        QVERIFY(store->isNotAnswering());
        QVERIFY(!store->isRefused());
        QCOMPARE(store->volumeRecord(), std::optional(TVStore::VolumeRecord::failed));
        // Steps that could not be delivered are dropped; kept, they would shift the volume
        // unexpectedly once the TV answers again.
        QCOMPARE(store->pendingSteps(), 0);
        QVERIFY(!store->isWritingVolume());
    }

    void aWriteThatTimesOutMakesTheTVUnreachable() {
        // Has to be longer than the time allowed for a volume request, or the write would succeed
        // late instead of timing out.
        tv->setDelay(std::chrono::milliseconds(2600));
        test::await(store->setTVVolume(12));
        QCOMPARE(store->status(), TVStore::Status::unreachable("The request timed out."));
        QVERIFY(store->isNotAnswering());
    }

    // A run that started for one TV leaves the next one alone.
    void anotherTVChosenDuringAWrite_data() {
        QTest::addColumn<QString>("switchAt");
        QTest::newRow("during the write") << "SetVolume";
        QTest::newRow("during the read-back") << "GetMute";
    }
    void anotherTVChosenDuringAWrite() {
        QFETCH(QString, switchAt);
        FakeUPnPRenderer other;
        // Judged by its read-back, this TV would earn an error line and an ignored record. Both
        // must be absent below, because by then the store holds another TV to which that verdict
        // does not belong.
        tv->setReportedVolume(60);
        tv->setDelay(std::chrono::milliseconds(50));
        // The switch happens while the store's run is suspended on the named request, so the run
        // resumes with a different TV selected. The identifier check keeps a later request from
        // selecting the same TV again.
        connect(tv.get(), &FakeUPnPRenderer::requestReceived, this, [&](const FakeUPnPRenderer::Request &request) {
            if (request.action() == switchAt && store->selected()->udn != u"uuid:bedroom")
                store->selectTV(test::TVRecord(other).udn("uuid:bedroom"));
        });
        const TVStore::Status before = store->status();
        test::await(store->setTVVolume(100));
        QCOMPARE(store->selected()->udn, "uuid:bedroom");
        QCOMPARE(store->status(), before);
        QVERIFY(!store->volumeRecord());
        QVERIFY(!store->isWritingVolume());
        QVERIFY(!store->volumeBase());
        QVERIFY(other.requests().isEmpty());
        QVERIFY(!networkErrors().contains("TV volume not applied: wrote 100, TV reports 60"));

        // The next request goes to the TV now chosen.
        test::await(store->setTVVolume(5));
        QCOMPARE(writtenVolumes(other), QStringList{"5"});
    }

    // Requests queued before another TV is chosen were the old TV's and go with the change; presses
    // made after it reach the new TV through a run of its own, with its own base read.
    void pressesAfterAnotherTVIsChosenReachIt_data() {
        QTest::addColumn<QString>("heldAt");
        QTest::newRow("the old TV's write") << "SetVolume";
        QTest::newRow("the old TV's base read") << "GetVolume";
    }
    void pressesAfterAnotherTVIsChosenReachIt() {
        QFETCH(QString, heldAt);
        FakeUPnPRenderer other;
        other.setVolume(33);
        auto first = heldAt == "SetVolume" ? startWhileTVIsSlow(&TVStore::setTVVolume, 50)
                                           : startWhileTVIsSlow(&TVStore::stepTVVolume, +1);
        // This press is still meant for the old TV. It waits behind the slow request and is
        // dropped by the change of TV below.
        test::await(store->stepTVVolume(+1));
        // Forgets the request already received, so the empty list checked at the end shows that
        // the old TV was asked nothing more.
        tv->clearRequests();
        store->selectTV(test::TVRecord(other).udn("uuid:bedroom"));
        QCOMPARE(store->pendingSteps(), 0);
        // The new TV reads 33, and the two presses made after the change bring it to 35 in one
        // write. A result of 36 would mean that the old TV's press had leaked through.
        test::await(store->stepTVVolume(+1));
        test::await(store->stepTVVolume(+1));
        test::await(std::move(first));
        // The new TV's run is not the task awaited above and may still be going when that one
        // ends, so the test polls until the store is idle.
        QTRY_VERIFY(!store->isWritingVolume());
        QCOMPARE(actions(other), (QStringList{"GetVolume", "SetVolume", "GetVolume", "GetMute"}));
        QCOMPARE(writtenVolumes(other), QStringList{"35"});
        QCOMPARE(actions(*tv), QStringList());
        QCOMPARE(store->status(), TVStore::Status::reachable(35, false));
        QCOMPARE(store->volumeRecord(), std::optional(TVStore::VolumeRecord::works));
    }

    void absoluteMuteToggle() {
        test::await(store->toggleTVMute());
        QVERIFY(tv->muted());
        // UPnP can set mute but not flip it, so the toggle reads the present state, writes its
        // opposite and then reads the status back.
        QCOMPARE(actions(*tv), (QStringList{"GetMute", "SetMute", "GetVolume", "GetMute"}));
        QCOMPARE(store->status(), TVStore::Status::reachable(20, true));
        // A mute says nothing about whether volume writes take effect, so the volume record stays
        // empty.
        QVERIFY(!store->volumeRecord());
    }

    void refusedMuteToggle() {
        // The empty body carries no SOAP fault, so the logged message has the HTTP status alone,
        // without a UPnP error number.
        tv->setStandingReply("SetMute", FakeUPnPRenderer::Reply{403, {}});
        test::await(store->toggleTVMute());
        QVERIFY(store->isRefused());
        // Nothing has been read from this TV yet, and a refusal changes neither that nor its
        // reachability.
        QCOMPARE(store->status(), TVStore::Status::notConfigured());
        QVERIFY(!store->volumeRecord());
        QCOMPARE(networkErrors(), QStringList{"TV toggle mute failed: The TV refused the command (HTTP 403)."});
    }

    void keyStepsPressOneKeyAfterTheOther() {
        store->selectTV(rokuTV());
        keys->failingPress = 1;
        // Three presses down are asked for. The first passes, the second times out and the third
        // is not tried, which leaves two entries.
        test::await(store->stepTVVolume(-3));
        QCOMPARE(keys->presses, (QList<bool>{false, false}));
        QCOMPARE(store->status(), TVStore::Status::unreachable("The request timed out."));
        QCOMPARE(store->volumeRecord(), std::optional(TVStore::VolumeRecord::failed));
        QCOMPARE(networkErrors(), QStringList{"TV volume key failed: The request timed out."});
        QVERIFY(!store->isRefused());
        QVERIFY(tv->requests().isEmpty());
    }

    void aZeroStepOnKeysSendsNothingAndWorks() {
        store->selectTV(rokuTV());
        test::await(store->stepTVVolume(0));
        QVERIFY(keys->presses.isEmpty());
        // No press had a chance to fail, so the empty run counts as a success. Keys reveal no
        // level, which is why the status has neither volume nor mute.
        QCOMPARE(store->volumeRecord(), std::optional(TVStore::VolumeRecord::works));
        QCOMPARE(store->status(), TVStore::Status::reachable(std::nullopt, std::nullopt));
    }

    void keyMute() {
        store->selectTV(rokuTV());
        // The key flips the mute on the TV itself, so no state is read first; one call is one
        // press.
        test::await(store->toggleTVMute());
        QCOMPARE(keys->muteToggles, 1);
        keys->failsMute = true;
        test::await(store->toggleTVMute());
        QCOMPARE(store->status(), TVStore::Status::unreachable("Could not connect to the server."));
        QCOMPARE(networkErrors(), QStringList{"TV mute key failed: Could not connect to the server."});
    }

    void keyRemoteIsTheVolumeKeyController() {
        // The TV selected in init() has absolute volume, for which the factory returns no key
        // controller.
        QVERIFY(!store->keyRemote());
        store->selectTV(rokuTV());
        const auto remote = store->keyRemote();
        QVERIFY(remote);
        // The fake has two separate interface bases, whose addresses within the object may differ.
        // Casting back to the full type compares the objects themselves.
        QCOMPARE(dynamic_cast<FakeKeyControl *>(remote.get()), keys.get());
    }

    void volumeReportsReachTheStatus() {
        store->selectTV(rokuTV());
        QVERIFY(store->keyRemote());
        // By the time the remote is handed out, the store has registered its callback with the
        // controller.
        QVERIFY(keys->handler);
        QSignalSpy changed(store.get(), &TVStore::managesVolumeChanged);
        keys->handler(KeyVolumeState{12, true, false});
        // The report is applied later from the event loop and not inside the handler call; wait()
        // needs a signal that comes after it starts.
        QVERIFY(changed.wait(2000));
        QCOMPARE(store->status(), TVStore::Status::reachable(12, true));
        QCOMPARE(store->managesVolume(), std::optional(false));

        // A TV with absolute volume takes its status from reads, not reports.
        store->selectTV(test::TVRecord(*tv));
        store->applyKeyVolumeState(KeyVolumeState{99, false, true});
        // Choosing a TV does not reset the status by itself, so the last report's 12 still stands
        // and the 99 has been dropped.
        QCOMPARE(store->status(), TVStore::Status::reachable(12, true));
    }

    void absoluteVolumeNeedsTheFeature() {
        store->selectTV(rokuTV());
        test::await(store->setTVVolume(40));
        // The target is discarded instead of being kept or turned into presses: without a known
        // level there is no telling how many it would take.
        QVERIFY(!store->volumeTarget());
        QVERIFY(keys->presses.isEmpty());
    }

    void nothingIsSentWithoutAChosenTV() {
        // The fixture's store already has a TV, so a second one is made over settings of its own
        // that hold none.
        UserDefaults emptyDefaults(folder->filePath("empty.conf"));
        TVStore empty(emptyDefaults, makeVolumeControl, nullptr);
        test::await(empty.stepTVVolume(+1));
        test::await(empty.setTVVolume(30));
        test::await(empty.toggleTVMute());
        QCOMPARE(empty.status(), TVStore::Status::notConfigured());
        // The step must not be kept for later, or it would be applied to whichever TV is chosen
        // next.
        QCOMPARE(empty.pendingSteps(), 0);
        QVERIFY(!empty.keyRemote());
        QVERIFY(tv->requests().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestTVStoreVolume)
#include "tst_TVStoreVolume.moc"
