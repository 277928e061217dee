/*
 * Drives a TVKeySender with a real TVStore and scripted remotes, and checks whether keys are sent,
 * collapsed, dropped, retried at a new address or reported. A key goes from sendKey() into the
 * sender's queue and then, one at a time, to a driver from the Fixture's factory, or to the
 * store's own control for Android TV and Roku. Many tests hold the first key in flight, queue
 * others behind it, release it and wait until the sender is idle. A remote copies nextAnswer and
 * nextHolds when it is made, so they must be set before the key that makes it.
 */
#include "AppShell/TVKeySender.h"
#include "Platform/URLError.h"
#include "Platform/UserDefaults.h"
#include "TVKit/AndroidTV/AndroidTVError.h"
#include "TVKit/LGWebOS/LGWebOSError.h"
#include "TVKit/Samsung/SamsungRemoteError.h"
#include "TVKit/TVError.h"
#include "TVKit/TVStore.h"
#include "support/FakeBonjour.h"
#include "support/FakeDriverProbes.h"
#include "support/LogCapture.h"
#include "support/RecordingNotices.h"
#include "support/ScriptedRemote.h"
#include "support/TVRecord.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace halvorane;
using namespace halvorane::test;
using namespace std::chrono_literals;
using Plain = TVRemoteKey::Plain;

// Lets the connectionErrors table carry exceptions through QVariant; the macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(std::shared_ptr<std::exception>)

namespace {

const QString oldHost = "127.0.0.5";
const QString newHost = "127.0.0.6";

// An absolute-volume TV that answers only at the hosts the test lists.
class HostVolumeControl : public VolumeControl {
public:
    // Both values are copied: a control keeps the host it was made for, and a later change of
    // answeringHosts reaches only controls made after it.
    HostVolumeControl(QString host, QStringList answering)
        : m_host(std::move(host)), m_answering(std::move(answering)) {}
    QCoro::Task<qint64> readVolume() override {
        check();
        co_return 20;
    }
    QCoro::Task<> writeVolume(qint64) override { co_return; }
    QCoro::Task<bool> readMute() override {
        check();
        co_return false;
    }
    QCoro::Task<> writeMute(bool) override { co_return; }

private:
    void check() const {
        // Fails both reads at a host that is not listed, which is how a TV that has left its old
        // address looks to the store.
        if (!m_answering.contains(m_host))
            raise(URLError::cannotConnectToHost);
    }
    QString m_host;
    QStringList m_answering;
};

// Paired on the secure port: pinned, so it can be found again at another address.
TVIdentity lgTV() {
    // The Bonjour name must equal the one the relocation tests publish, or the store could not
    // match the moved TV to this record.
    return TVRecord(TVDriverKind::lgWebOS)
        .udn("sha256:lg")
        .host(oldHost)
        .bonjourName(QString("Living Room"))
        .pinnedCertificate(QString("sha256:lg"));
}

// Gives QCOMPARE a typed list, since a bare braced list has no type to deduce, and lets Plain keys
// stand beside digit and text keys.
QList<TVRemoteKey> keys(std::initializer_list<TVRemoteKey> list) { return QList<TVRemoteKey>(list); }

// The sender with a real store (settings in a temporary file, relocation by an in-process
// Bonjour), and scripted drivers: the sender's own per record, the store's for key-volume TVs.
struct Fixture {
    // Members are destroyed in reverse order, so the store goes before the Bonjour, the probes and
    // the settings it was given, and the temporary folder goes last.
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath("defaults.conf")};
    FakeBonjour bonjour;
    FakeDriverProbes probes;
    QStringList answeringHosts;
    int volumeChecks = 0;
    TVStore store{defaults,
                  [this](const TVIdentity &identity) {
                      // Counts the volume controls the store asks for; the tests read it as the
                      // sign that the store went looking for the TV.
                      ++volumeChecks;
                      return std::make_shared<HostVolumeControl>(identity.host, answeringHosts);
                  },
                  [this](const TVIdentity &identity) -> std::shared_ptr<VolumeKeyControl> {
                      // Other drivers have no volume keys here, so their remote keys have to come
                      // from the sender's own factory below.
                      if (identity.driver != TVDriverKind::androidTV && identity.driver != TVDriverKind::roku)
                          return nullptr;
                      storeRemotes.append(
                          std::make_shared<ScriptedRemote>(identity.host, identity.udn, answeringHosts));
                      return storeRemotes.last();
                  }};
    RecordingNotices notices;
    // The lists share ownership of the remotes, so a test can still read what a remote was sent
    // after the sender has closed it and moved on.
    QList<std::shared_ptr<ScriptedRemote>> ownRemotes;
    QList<std::shared_ptr<ScriptedRemote>> storeRemotes;
    // Set before the next driver is made.
    ScriptedRemote::Answer nextAnswer;
    bool nextHolds = false;
    // Declared last and so destroyed first, while the store and the notices it refers to still
    // exist.
    TVKeySender sender{store, notices, [this](const TVIdentity &identity) -> std::shared_ptr<TVRemoteControl> {
                           // A plain renderer takes no remote keys, while a Samsung TV has them
                           // even though its record says upnp.
                           if (identity.driver == TVDriverKind::upnp && !identity.isSamsung())
                               return nullptr;
                           auto remote = std::make_shared<ScriptedRemote>(identity.host, identity.udn);
                           remote->answer = nextAnswer;
                           remote->holds = nextHolds;
                           ownRemotes.append(remote);
                           return remote;
                       }};

    Fixture() {
        store.setRelocationServices(bonjour, probes);
        // Keeps the search for a TV that is not found well within the five seconds QTRY_VERIFY
        // waits by default.
        store.setRelocationSearchTimeout(300ms);
    }
    // The newest of the sender's own remotes; at least one key must have made a driver before this
    // is called.
    ScriptedRemote &remote() { return *ownRemotes.last(); }
    // Runs the event loop until the last key has ended. On a timeout the macro returns from this
    // helper only, so the calling test goes on, already marked as failed.
    void waitUntilIdle() const { QTRY_VERIFY(!sender.isSending()); }
};

} // namespace

class TestTVKeySender : public QObject {
    Q_OBJECT
    LogCapture m_log;

private slots:
    // Qt Test calls this before each test function and each data row, so log checks see only the
    // messages of their own run.
    void init() { m_log.clear(); }

    void keysGoOneAtATimeInOrder() {
        Fixture f;
        f.store.selectTV(lgTV());
        f.nextHolds = true;
        f.sender.sendKey(Plain::up, false);
        f.sender.sendKey(Plain::down, false);
        f.sender.sendKey(TVRemoteKey::digit(3), false);
        // No event loop has run yet: the first key reaches the driver inside sendKey(), and
        // queue() lists only the keys waiting behind it.
        QCOMPARE(f.remote().inFlight, 1);
        QCOMPARE(f.sender.queue(), keys({Plain::down, TVRemoteKey::digit(3)}));
        QVERIFY(f.sender.isSending());
        // Holding ends before the release, so the two waiting keys run straight through once the
        // first is let go.
        f.remote().holds = false;
        f.remote().release();
        f.waitUntilIdle();
        QCOMPARE(f.remote().sent, keys({Plain::up, Plain::down, TVRemoteKey::digit(3)}));
        QCOMPARE(f.ownRemotes.size(), 1); // the driver is kept for the next key
        QVERIFY(f.notices.shown.isEmpty());
    }

    void typedTextCollapsesToTheNewestText() {
        Fixture f;
        f.store.selectTV(lgTV());
        f.nextHolds = true;
        f.sender.sendKey(Plain::ok, false);
        f.sender.sendKey(TVRemoteKey::text("a"), false);
        f.sender.sendKey(TVRemoteKey::text("ab"), false);
        // A text key carries the whole text typed so far, so "ab" replaces the waiting "a" and no
        // letter is lost.
        QCOMPARE(f.sender.queue(), keys({TVRemoteKey::text("ab")}));
        f.sender.sendKey(Plain::left, false);
        f.sender.sendKey(TVRemoteKey::text("abc"), false);
        f.sender.sendKey(TVRemoteKey::text("abcd"), false);
        // Only the last waiting key can be replaced. "abcd" takes the place of "abc", but "ab"
        // stays because left stands between them, and merging across it would change what the TV
        // does.
        QCOMPARE(f.sender.queue(), keys({TVRemoteKey::text("ab"), Plain::left, TVRemoteKey::text("abcd")}));
        f.remote().holds = false;
        f.remote().release();
        f.waitUntilIdle();
        QCOMPARE(f.remote().sent, keys({Plain::ok, TVRemoteKey::text("ab"), Plain::left, TVRemoteKey::text("abcd")}));
    }

    void repeatsAreDroppedOnlyWhileKeysWait() {
        Fixture f;
        f.store.selectTV(lgTV());
        f.nextHolds = true;
        f.sender.sendKey(Plain::right, false);
        f.sender.sendKey(Plain::right, true); // only the key in flight: queued
        f.sender.sendKey(Plain::right, true); // another waits: dropped
        QCOMPARE(f.sender.queue(), keys({Plain::right}));
        f.remote().holds = false;
        f.remote().release();
        f.waitUntilIdle();
        QCOMPARE(f.remote().sent, keys({Plain::right, Plain::right}));
        f.sender.sendKey(Plain::right, true); // idle: sent
        f.waitUntilIdle();
        // Two from the first round and the one sent while idle: the dropped repeat is not made up
        // for later.
        QCOMPARE(f.remote().sent.size(), 3);
    }

    void aFailedKeyDropsTheQueueAndIsShownOnce_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("title");
        QTest::newRow("a key") << int(Plain::up) << "The TV didn't get the key";
        QTest::newRow("the next input") << int(Plain::nextInput) << "The TV's input wasn't changed";
    }
    void aFailedKeyDropsTheQueueAndIsShownOnce() {
        QFETCH(int, key);
        QFETCH(QString, title);
        Fixture f;
        f.store.selectTV(lgTV());
        f.nextHolds = true;
        f.nextAnswer = ScriptedRemote::failing(LGWebOSError::notPaired);
        f.sender.sendKey(Plain(key), false);
        f.sender.sendKey(Plain::down, false);
        f.sender.sendKey(Plain::left, false);
        f.remote().release();
        f.waitUntilIdle();
        // The remote records an attempt even when it fails, so this one entry shows that down and
        // left never reached it.
        QCOMPARE(f.remote().attempts, keys({Plain(key)}));
        // Three keys were lost but one notice is shown, and its title depends on the key that
        // failed.
        QCOMPARE(f.notices.shown, (QList<RecordingNotices::Notice>{{title, errorMessage(LGWebOSError::notPaired)}}));
        QCOMPARE(m_log.messages("network").filter("TV key "),
                 QStringList{"TV key " + TVRemoteKey(Plain(key)).description() +
                             " failed: " + errorMessage(LGWebOSError::notPaired)});
        QCOMPARE(f.volumeChecks, 0); // a refusal is no reason to look for the TV
        // The next key starts afresh.
        f.remote().answer = nullptr;
        // Set on the existing remote, because nextHolds and nextAnswer would only reach a new one.
        f.remote().holds = false;
        f.sender.sendKey(Plain::ok, false);
        f.waitUntilIdle();
        // The driver that refused is kept: a new one would have been made with the failing answer
        // and the hold still set.
        QCOMPARE(f.remote().sent, keys({Plain::ok}));
    }

    void aConnectionGrantedAnewDropsTheKeysWaitingBehindIt() {
        Fixture f;
        f.store.selectTV(TVRecord().maker("Samsung Electronics").host(oldHost));
        f.nextHolds = true;
        // True tells the sender that the connection was granted anew during this key. Home itself
        // counts as sent, but the two downs queued meanwhile are dropped.
        f.nextAnswer = [](const TVRemoteKey &key) { return key == TVRemoteKey(Plain::home); };
        f.sender.sendKey(Plain::home, false);
        f.sender.sendKey(Plain::down, false);
        f.sender.sendKey(Plain::down, false);
        f.remote().holds = false;
        f.remote().release();
        f.waitUntilIdle();
        QCOMPARE(f.remote().sent, keys({Plain::home}));
        // Pressed after the grant, so it is sent as usual, and on the same driver.
        f.sender.sendKey(Plain::down, false);
        f.waitUntilIdle();
        QCOMPARE(f.remote().sent, keys({Plain::home, Plain::down}));
    }

    void nothingIsSentWithoutATVOrItsRemoteKeys() {
        Fixture f;
        // No TV is selected yet. This case and the renderer below both end silently: no driver, no
        // notice, no log line.
        f.sender.sendKey(Plain::up, false);
        f.waitUntilIdle();
        f.store.selectTV(TVRecord().host(oldHost)); // a renderer: no remote keys
        f.sender.sendKey(Plain::up, false);
        f.waitUntilIdle();
        QVERIFY(f.ownRemotes.isEmpty());
        QVERIFY(f.notices.shown.isEmpty());
        QVERIFY(m_log.messages("network").filter("TV key").isEmpty());
    }

    void keyVolumeTVsGetTheirKeysThroughTheStoresController_data() {
        QTest::addColumn<int>("driver");
        QTest::newRow("Android TV") << int(TVDriverKind::androidTV);
        QTest::newRow("Roku") << int(TVDriverKind::roku);
    }
    void keyVolumeTVsGetTheirKeysThroughTheStoresController() {
        QFETCH(int, driver);
        Fixture f;
        f.store.selectTV(TVRecord(TVDriverKind(driver)).host(oldHost));
        f.sender.sendKey(Plain::home, false);
        f.waitUntilIdle();
        // The sender's factory would have made a remote for either driver, so an empty list shows
        // that it was not asked.
        QVERIFY(f.ownRemotes.isEmpty());
        QCOMPARE(f.storeRemotes.size(), 1);
        QCOMPARE(f.storeRemotes.first()->sent, keys({Plain::home}));
    }

    void aChangedRecordClosesTheOldDriverAtTheNextKey() {
        Fixture f;
        f.store.selectTV(lgTV());
        f.sender.sendKey(Plain::up, false);
        f.waitUntilIdle();
        TVIdentity renamed = lgTV();
        // Host and identifier stay the same; a new name alone is enough for the sender to replace
        // its driver.
        renamed.friendlyName = "Bedroom";
        f.store.selectTV(renamed);
        // Selecting the record closes nothing by itself; the sender compares records when the next
        // key comes.
        QCOMPARE(f.ownRemotes.first()->closes, 0);
        f.sender.sendKey(Plain::down, false);
        f.waitUntilIdle();
        QCOMPARE(f.ownRemotes.size(), 2);
        QCOMPARE(f.ownRemotes.last()->sent, keys({Plain::down}));
        // Waited for, since an idle sender does not promise that the old driver's close has
        // already run.
        QTRY_COMPARE(f.ownRemotes.first()->closes, 1);
    }

    void aConnectionFailureIsRetriedOnceWhenTheTVMoved() {
        Fixture f;
        f.store.selectTV(lgTV());
        // Only the new host answers, so the store's check at the old one fails and it searches
        // Bonjour. It finds newHost, updates the record, and the sender makes a second driver for
        // the same key.
        f.answeringHosts = {newHost};
        f.bonjour.publish({"Living Room", "_airplay._tcp", "local", 2}, {QHostAddress(newHost), 7000, {}});
        // The second driver gets this failing answer too, which is what puts the limit of one
        // retry to the test.
        f.nextAnswer = ScriptedRemote::failing(LGWebOSError::noResponse);
        f.sender.sendKey(Plain::up, false);
        QTRY_COMPARE(f.ownRemotes.size(), 2);
        f.waitUntilIdle();
        QCOMPARE(f.store.selected()->host, newHost);
        QCOMPARE(f.ownRemotes.first()->host(), oldHost);
        QCOMPARE(f.ownRemotes.first()->attempts, keys({Plain::up}));
        QCOMPARE(f.ownRemotes.last()->host(), newHost);
        QCOMPARE(f.ownRemotes.last()->attempts.size(), 1); // never a third try
        QTRY_COMPARE(f.ownRemotes.first()->closes, 1);
    }

    void aTVThatDidNotMoveIsReportedWithoutASecondTry() {
        Fixture f;
        f.store.selectTV(lgTV());
        // Nothing is published and no host answers, so the store's search runs into its 300 ms
        // limit and the first failure stands.
        f.nextAnswer = ScriptedRemote::failing(LGWebOSError::noResponse);
        f.sender.sendKey(Plain::up, false);
        f.waitUntilIdle();
        QCOMPARE(f.ownRemotes.size(), 1);
        QCOMPARE(f.remote().attempts, keys({Plain::up}));
        QVERIFY(f.volumeChecks > 0); // the store looked for it
        QCOMPARE(f.notices.titles(), QStringList{"The TV didn't get the key"});
        QCOMPARE(f.notices.shown.first().message, errorMessage(LGWebOSError::noResponse));
    }

    void theSecondTrysFailureIsReported() {
        Fixture f;
        f.store.selectTV(lgTV());
        f.answeringHosts = {newHost};
        f.bonjour.publish({"Living Room", "_airplay._tcp", "local", 2}, {QHostAddress(newHost), 7000, {}});
        f.nextAnswer = ScriptedRemote::failing(LGWebOSError::noResponse);
        f.sender.sendKey(Plain::up, false);
        QTRY_COMPARE(f.ownRemotes.size(), 2);
        f.waitUntilIdle();
        // Both tries failed, yet there is one notice: a failure followed by a retry is not
        // reported by itself.
        QCOMPARE(f.notices.shown.size(), 1);
    }

    void connectionErrors_data() {
        QTest::addColumn<std::shared_ptr<std::exception>>("error");
        QTest::addColumn<bool>("isConnection");
        // The cast is needed because the streamed value must have exactly the column's type.
        QTest::newRow("a URL error") << std::shared_ptr<std::exception>(
                                            std::make_shared<URLFailure>(URLError::timedOut))
                                     << true;
        // Counts as a connection error although a server did answer.
        QTest::newRow("another URL error")
            << std::shared_ptr<std::exception>(std::make_shared<URLFailure>(URLError::badServerResponse)) << true;
        QTest::newRow("LG, no response") << std::shared_ptr<std::exception>(
                                                std::make_shared<TypedError<LGWebOSError>>(LGWebOSError::noResponse))
                                         << true;
        QTest::newRow("Android TV, no response")
            << std::shared_ptr<std::exception>(std::make_shared<TypedError<AndroidTVError>>(AndroidTVError::noResponse))
            << true;
        QTest::newRow("Samsung, no response")
            << std::shared_ptr<std::exception>(
                   std::make_shared<TypedError<SamsungRemoteError>>(SamsungRemoteError::noResponse))
            << true;
        // A refusal comes from a TV that was reached, so looking for it at another address would
        // not help.
        QTest::newRow("Samsung refused") << std::shared_ptr<std::exception>(
                                                std::make_shared<TypedError<SamsungRemoteError>>(
                                                    SamsungRemoteError::notAllowed))
                                         << false;
        QTest::newRow("LG refused") << std::shared_ptr<std::exception>(
                                           std::make_shared<TypedError<LGWebOSError>>(LGWebOSError::declined, "no"))
                                    << false;
        QTest::newRow("Android TV not paired")
            << std::shared_ptr<std::exception>(std::make_shared<TypedError<AndroidTVError>>(AndroidTVError::notPaired))
            << false;
        // Not a connection error, so a changed certificate does not start a search and a second
        // try.
        QTest::newRow("a changed certificate")
            << std::shared_ptr<std::exception>(std::make_shared<TVFailure>(TVError::certificateChanged)) << false;
    }
    void connectionErrors() {
        QFETCH(std::shared_ptr<std::exception>, error);
        QFETCH(bool, isConnection);
        // The argument is a plain std::exception reference, so the answer has to come from the
        // dynamic type of the error.
        QCOMPARE(TVKeySender::isConnectionError(*error), isConnection);
    }

    // The sender goes while a key waits for the TV: the key ends, nothing of the sender is touched
    // (the sanitizer run fails on any touch).
    void aSenderDestroyedWhileAKeyWaitsIsLeftAlone() {
        // On the heap, so that the sender can be destroyed in the middle of the test.
        auto f = std::make_unique<Fixture>();
        f->store.selectTV(lgTV());
        f->nextHolds = true;
        f->sender.sendKey(Plain::up, false);
        f->sender.sendKey(Plain::down, false);
        // This extra owner keeps the remote, and the key suspended in it, alive once the fixture
        // is gone.
        std::shared_ptr<ScriptedRemote> remote = f->ownRemotes.last();
        QCOMPARE(remote->inFlight, 1);
        f.reset();
        // Resumes the held key after its sender has been destroyed.
        remote->release();
        // Up still completes, while down, which was waiting in the queue, went with the sender.
        QTRY_COMPARE(remote->sent, keys({Plain::up}));
        QCOMPARE(remote->closes, 1);
    }
};

// The coroutines, timers and QTRY macros need an application object with an event loop, but
// nothing here needs a GUI.
QTEST_GUILESS_MAIN(TestTVKeySender)
#include "tst_TVKeySender.moc"
