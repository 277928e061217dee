/*
 * Exercises the queue that sends typed text to a device, with scripted remotes that record their
 * calls in place of a network. Fixture gives the typist its target through a callback and can hold
 * answers back, so a test can step through the queue; the tests on choosing a target use Store, a
 * real TVStore on temporary defaults. Keystrokes are queued at once and sent later, so tests wait
 * for the typist to be idle, or for a given number of calls, before they compare the record. A run
 * begins with startTyping(), and its session is disconnected when the run is stopped or replaced.
 */
#include "AppShell/BoxTypist.h"
#include "Platform/URLError.h"
#include "Platform/UserDefaults.h"
#include "TVKit/AndroidTV/AndroidTVError.h"
#include "TVKit/AndroidTV/AndroidTVRemote.h"
#include "TVKit/TVStore.h"
#include "support/Await.h"
#include "support/LogCapture.h"
#include "support/RecordingNotices.h"
#include "support/ScriptedRemote.h"
#include "support/ScriptedTypingRemote.h"
#include "support/TVRecord.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace halvorane;
using namespace halvorane::test;

namespace {

// A typist whose target is a scripted device named "Shield"; each start makes a new session on
// the same device, and relocation finds it at `movedRemote` when one is set.
struct Fixture {
    RecordingNotices notices;
    // One list shared by the old and the moved remote, so that calls to both appear in the order
    // they were made.
    std::shared_ptr<QStringList> calls = std::make_shared<QStringList>();
    std::shared_ptr<ScriptedTypingRemote> remote = std::make_shared<ScriptedTypingRemote>("127.0.0.7", calls);
    std::shared_ptr<ScriptedTypingRemote> movedRemote;
    int relocations = 0;
    bool hasTarget = true;
    // Declared after the members its callback and notices reference use. Members are destroyed in
    // reverse order, so the typist goes before them.
    BoxTypist typist{[this]() -> std::optional<BoxTypist::Target> {
                         if (!hasTarget)
                             return std::nullopt;
                         // `remote` is read when a target is asked for, so once relocate() has
                         // swapped it the next target holds the new device.
                         return BoxTypist::Target{"Shield", remote, [this] { return relocate(); }};
                     },
                     notices};

    QCoro::Task<bool> relocate() {
        ++relocations;
        // Without a new place the answer is false and the remote stays as it was; the attempt is
        // still counted.
        if (!movedRemote)
            co_return false;
        remote = movedRemote;
        co_return true;
    }
    // QTRY_VERIFY runs the event loop while it waits, which lets the queued work go on.
    void waitUntilDone() const { QTRY_VERIFY(!typist.isBusy()); }
};

QString statusOf(const BoxTypist &typist) { return typist.status().value_or("none"); }

// A store in a temporary folder whose key-volume TVs answer at the hosts listed.
struct Store {
    // Comes before the defaults, whose path lies in it, so the folder is also removed after they
    // are gone.
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath("defaults.conf")};
    QStringList answering;
    TVStore store{defaults, [](const TVIdentity &) { return std::shared_ptr<VolumeControl>(); },
                  [this](const TVIdentity &identity) -> std::shared_ptr<VolumeKeyControl> {
                      // `answering` is read when the store asks for a control, so a test can fill
                      // the list after the store is built.
                      return std::make_shared<ScriptedRemote>(identity.host, identity.udn, answering);
                  }};
};

} // namespace

class TestBoxTypist : public QObject {
    Q_OBJECT
    LogCapture m_log;

private slots:
    void init() { m_log.clear(); }

    void aRunConnectsTypesAndEnds() {
        Fixture f;
        QSignalSpy statuses(&f.typist, &BoxTypist::statusChanged);
        // From here each call to the remote waits for release(), which shows the queue one step at
        // a time.
        f.remote->holds = true;
        f.typist.startTyping();
        QCOMPARE(statusOf(f.typist), QString("Connecting to Shield…"));
        f.typist.typeText("a");
        f.typist.typeText("b");
        f.typist.typeText("c");
        f.typist.deleteBackward();
        f.typist.submitText();
        // One at a time: each waits for the device's answer to the one before.
        for (int answered = 1; answered <= 7; ++answered) {
            // Seven answers cover the two textField calls, the inserts of a, b and c, the delete
            // and the enter. One waiting call at each step proves that nothing is sent ahead of
            // its turn.
            QTRY_COMPARE(f.calls->size(), answered);
            QCOMPARE(f.remote->waiting, 1);
            f.remote->release();
        }
        // Lets the disconnect at the end go through without a release().
        f.remote->holds = false;
        QTRY_COMPARE(statusOf(f.typist), QString("Typing into the text box on Shield."));
        f.typist.stopTyping();
        // The status goes at once, before the queue has drained; the disconnect is only waited for
        // on the next line.
        QCOMPARE(statusOf(f.typist), QString("none"));
        f.waitUntilDone();
        QCOMPARE(*f.calls, (QStringList{"textField", "textField", "insert a", "insert b", "insert c", "delete", "enter",
                                        "disconnect"}));
        QVERIFY(f.notices.shown.isEmpty());
        QVERIFY(!f.typist.session());
        // A lower bound: the connecting text, the typing text and the cleared status are three
        // changes at least.
        QVERIFY(statuses.count() >= 3);
    }

    void withoutATextBoxTheStatusSaysSoAndKeystrokesAreStillTried() {
        Fixture f;
        f.remote->textBoxOpen = false;
        f.typist.startTyping();
        f.waitUntilDone();
        QCOMPARE(statusOf(f.typist), QString("Shield has no text box open."));
        // The box opens without a new start, so it is the keystroke that has to find it and
        // correct the status.
        f.remote->textBoxOpen = true;
        f.typist.typeText("x");
        f.waitUntilDone();
        QCOMPARE(statusOf(f.typist), QString("Typing into the text box on Shield."));
        QCOMPARE(f.calls->last(), QString("insert x"));
    }

    void withoutATargetNothingIsQueued() {
        Fixture f;
        f.hasTarget = false;
        f.typist.startTyping();
        f.typist.typeText("a");
        f.typist.deleteBackward();
        f.typist.submitText();
        // Checked without waiting: with no target these calls must leave nothing behind, neither a
        // pending operation nor a status.
        QVERIFY(!f.typist.isBusy());
        QVERIFY(!f.typist.status());
        QVERIFY(f.calls->isEmpty());
    }

    // After a failed begin no later keystroke reaches the device; one log line, one notice at the
    // close, and the session is still disconnected.
    void aBrokenRunSkipsItsOperationsButStillDisconnects_data() {
        // Both causes end in the same status line; only the message kept for the notice tells them
        // apart.
        QTest::addColumn<bool>("notPaired");
        QTest::addColumn<QString>("message");
        QTest::newRow("no answer")
            << false << "Shield isn't answering. Check that it's on and on the same network as this computer.";
        QTest::newRow("not paired") << true << "Shield doesn't recognize this computer. Add it again in Settings.";
    }
    void aBrokenRunSkipsItsOperationsButStillDisconnects() {
        QFETCH(bool, notPaired);
        QFETCH(QString, message);
        Fixture f;
        if (notPaired)
            f.remote->failWith(AndroidTVError::notPaired);
        else
            f.remote->failWith(URLError::timedOut);
        f.typist.startTyping();
        f.typist.typeText("a");
        f.typist.deleteBackward();
        f.waitUntilDone();
        QCOMPARE(statusOf(f.typist), QString("Shield isn't answering."));
        // A failed begin asks once whether the device has moved. The answer is false here, so the
        // run stays broken.
        QCOMPARE(f.relocations, 1);
        // The insert and the delete were queued but skipped. The disconnect is missing too,
        // because it belongs to stopTyping().
        QCOMPARE(*f.calls, QStringList{"textField"});
        QCOMPARE(m_log.messages("network").filter("Typing on the Android device failed: ").size(), 1);
        QCOMPARE(f.typist.failure(), std::optional(message));
        f.typist.stopTyping();
        // Asked for twice to show that the first call uses the failure up: one notice is shown and
        // failure() is empty afterwards.
        f.typist.showTypingFailure();
        f.typist.showTypingFailure();
        f.waitUntilDone();
        QCOMPARE(*f.calls, (QStringList{"textField", "disconnect"}));
        QCOMPARE(f.notices.shown, (QList<RecordingNotices::Notice>{{"Your text didn't arrive", message}}));
        QVERIFY(!f.typist.failure());
    }

    void aDeviceThatMovedIsTypedIntoAtItsNewAddress() {
        Fixture f;
        f.remote->failWith(URLError::cannotConnectToHost);
        // Setting this makes relocate() answer true and puts the new device in place of the
        // failing one.
        f.movedRemote = std::make_shared<ScriptedTypingRemote>("127.0.0.8", f.calls);
        f.typist.startTyping();
        f.typist.typeText("a");
        f.waitUntilDone();
        QCOMPARE(statusOf(f.typist), QString("Typing into the text box on Shield."));
        // The old device fails its textField and is disconnected, then the new one gets a
        // textField and the waiting "a". The keystroke typed before the move isn't lost.
        QCOMPARE(*f.calls, (QStringList{"textField", "disconnect", "textField", "insert a"}));
        QCOMPARE(f.typist.session()->remote, std::static_pointer_cast<AndroidTVRemote>(f.movedRemote));
        QVERIFY(!f.typist.failure());
        // The run recovered, so there is no failure to show and this has to do nothing.
        f.typist.showTypingFailure();
        f.waitUntilDone();
        QVERIFY(f.notices.shown.isEmpty());
    }

    void aFailureOfAnOldRunDoesNotChangeTheNewRunsStatus() {
        Fixture f;
        f.remote->holds = true;
        f.typist.startTyping();
        // The first call has to be out before the second start, so that the old run is still
        // waiting for its answer when the new one begins.
        QTRY_COMPARE(f.calls->size(), 1);
        f.remote->failWith(URLError::timedOut);
        f.typist.startTyping(); // the first run ends; its failure comes after the new run began
        f.remote->holds = false;
        f.remote->release();
        f.waitUntilDone();
        QCOMPARE(statusOf(f.typist), QString("Shield isn't answering.")); // the new run failed on its own
        // One textField for each run, with the old session's disconnect between them: the new run
        // doesn't reach the device until the old one has closed.
        QCOMPARE(*f.calls, (QStringList{"textField", "disconnect", "textField"}));
    }

    void aNewRunWaitsBehindTheOldRunsEnd() {
        Fixture f;
        f.remote->holds = true;
        f.typist.startTyping();
        f.typist.typeText("a");
        f.typist.startTyping();
        // Five answers lead through the old run (two textField calls, the insert, the disconnect)
        // and into the new run's first textField. The "a" still goes out in the old run, although
        // the new start was asked for before it was sent.
        for (int answered = 1; answered <= 5; ++answered) {
            QTRY_COMPARE(f.calls->size(), answered);
            f.remote->release();
        }
        f.remote->holds = false;
        f.waitUntilDone();
        QCOMPARE(*f.calls, (QStringList{"textField", "textField", "insert a", "disconnect", "textField", "textField"}));
    }

    // A TV can be typed into if its driver is Android TV or if a keyboard remote was added for it;
    // the LG rows differ in nothing but that.
    void theTVTypesWhenItIsAnAndroidDevice_data() {
        QTest::addColumn<int>("driver");
        QTest::addColumn<bool>("keyboardRemote");
        QTest::addColumn<bool>("types");
        QTest::newRow("Android TV") << int(TVDriverKind::androidTV) << false << true;
        QTest::newRow("LG with a keyboard remote") << int(TVDriverKind::lgWebOS) << true << true;
        QTest::newRow("LG") << int(TVDriverKind::lgWebOS) << false << false;
        QTest::newRow("Roku") << int(TVDriverKind::roku) << false << false;
    }
    void theTVTypesWhenItIsAnAndroidDevice() {
        QFETCH(int, driver);
        QFETCH(bool, keyboardRemote);
        QFETCH(bool, types);
        Store stored;
        TVStore &store = stored.store;
        // With no TV selected there is no target, whatever the row says.
        QVERIFY(!BoxTypist::tvTypingTarget(store));
        store.selectTV(TVRecord(TVDriverKind(driver)).udn("sha256:tv").host("127.0.0.9"));
        if (keyboardRemote)
            store.keyboardRemoteAdded("sha256:remote", "127.0.0.9");
        const std::optional<BoxTypist::Target> target = BoxTypist::tvTypingTarget(store);
        QCOMPARE(target.has_value(), types);
        if (target) {
            // The name comes from TVRecord's default, as the test sets only the driver, the id and
            // the host.
            QCOMPARE(target->name, QString("Living Room"));
            QCOMPARE(target->remote->host(), QString("127.0.0.9"));
            QVERIFY(target->remote->wantsText());
        }
    }

    void theBoxIsLeftOutWhenTheTVTypesItselfAtItsAddress_data() {
        QTest::addColumn<int>("driver");
        QTest::addColumn<QString>("tvHost");
        QTest::addColumn<bool>("boxTypes");
        // A driver of -1 means that no TV is selected.
        QTest::newRow("no TV") << -1 << "" << true;
        QTest::newRow("Android TV at the box's address") << int(TVDriverKind::androidTV) << "127.0.0.7" << false;
        QTest::newRow("Android TV elsewhere") << int(TVDriverKind::androidTV) << "127.0.0.9" << true;
        QTest::newRow("Roku at the box's address") << int(TVDriverKind::roku) << "127.0.0.7" << true;
    }
    void theBoxIsLeftOutWhenTheTVTypesItselfAtItsAddress() {
        QFETCH(int, driver);
        QFETCH(QString, tvHost);
        QFETCH(bool, boxTypes);
        Store stored;
        TVStore &store = stored.store;
        if (driver >= 0)
            store.selectTV(TVRecord(TVDriverKind(driver)).udn("sha256:tv").host(tvHost));
        auto remote = std::make_shared<ScriptedTypingRemote>("127.0.0.7");
        const auto relocate = []() -> QCoro::Task<bool> { co_return false; };
        const auto target = BoxTypist::boxTypingTarget("Shield", "127.0.0.7", remote, relocate, store);
        QCOMPARE(target.has_value(), boxTypes);
        if (target)
            QCOMPARE(target->name, QString("Shield"));
        // Without a remote there is no target in any row, also where the address alone would allow
        // one.
        QVERIFY(!BoxTypist::boxTypingTarget("Shield", "127.0.0.7", nullptr, relocate, store));
    }

    // The check finds the TV answering where it is now; it moved only when that is another host.
    void theTVsRelocationAnswersWhetherItMoved() {
        Store stored;
        // The TV answers at both hosts, so the two results below differ only by the host the store
        // holds at the time.
        stored.answering = {"127.0.0.9", "127.0.0.10"};
        stored.store.selectTV(TVRecord(TVDriverKind::androidTV).udn("sha256:tv").host("127.0.0.9"));
        const auto target = BoxTypist::tvTypingTarget(stored.store);
        QVERIFY(target);
        QCOMPARE(resultOf(target->relocate()), std::optional(false));
        stored.store.selectTV(TVRecord(TVDriverKind::androidTV).udn("sha256:tv").host("127.0.0.10"));
        QCOMPARE(resultOf(target->relocate()), std::optional(true));
    }
};

QTEST_GUILESS_MAIN(TestBoxTypist)
#include "tst_BoxTypist.moc"
