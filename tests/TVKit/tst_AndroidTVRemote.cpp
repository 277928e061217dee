#include "Platform/Keychain.h"
#include "TVKit/AndroidTV/AndroidTVError.h"
#include "TVKit/AndroidTV/AndroidTVRemote.h"
#include "TVKit/AndroidTV/ClientIdentity.h"
#include "TVKit/AndroidTV/ProtoWire.h"
#include "TVKit/TVTrustDelegate.h"
#include "support/Await.h"
#include "support/FakeAndroidTV.h"
#include "support/LogCapture.h"
#include "support/MemoryKeychain.h"
#include "support/PrivateNetwork.h"

#include <QElapsedTimer>
#include <QtTest>

using namespace halvorane;
using namespace std::chrono_literals;
using test::FakeAndroidTV;

// Lets KeyVolumeState be a column of the volumeReports table. The macro has to stand at global
// scope, outside any namespace.
Q_DECLARE_METATYPE(KeyVolumeState)

namespace {

// Runs the task to its end and gives the kind of the AndroidTVError it failed with. When failureOf
// finds no such error the result is nullopt, which never equals the std::optional(error) the tests
// compare with, so a call that unexpectedly succeeds fails its test.
template <typename T>
std::optional<AndroidTVError> androidFailure(QCoro::Task<T> task) {
    // failureOf takes the task by move, so the caller's task can't be awaited again afterwards.
    if (const auto failure = test::failureOf<TypedError<AndroidTVError>>(std::move(task)))
        return failure->kind();
    return std::nullopt;
}

// Short, so that a test can sit through a time-out. Silence stays at 16 s to keep it from ending
// links in the tests that use these values; silenceDropsTheLink sets its own 300 ms. Several tests
// check a lower bound a little under the limit, such as 250 ms for the 300 ms handshake, which
// leaves room for timer slack.
const AndroidTVRemote::Timeouts shortTimeouts{
    .open = 2000ms, .handshake = 300ms, .silence = 16000ms, .textWait = 200ms, .echoWait = 1000ms, .echoPoll = 5ms};

} // namespace

// The remote session against the fake TV's remote port (6466) in a network namespace of the
// test's own, with the client certificate the TV has paired.
class TestAndroidTVRemote : public QObject {
    Q_OBJECT
    test::LogCapture systemLog{true};
    // Registered by address as the shared keychain, so it has to outlive the tests; as a member it
    // lasts as long as the test object.
    test::MemoryKeychain keychain;
    test::TestCertificate tvCertificate;
    test::TestCertificate otherCertificate;
    QString client;
    std::unique_ptr<FakeAndroidTV> tv;
    std::shared_ptr<AndroidTVRemote> remote;

    // Keeps only messages that begin with "Android TV". The TLS layer's line about a wrong
    // certificate is left out, which is why anotherTVAtTheAddress reads systemLog directly.
    QStringList lines() const { return systemLog.messages("network").filter(QRegularExpression("^Android TV")); }

    // The text box as the session holds it, waiting for the first report as `textField` does.
    std::optional<BoxField> field() { return test::resultOf(remote->textField()).value_or(std::nullopt); }

    // Needs a live fake, as an empty fingerprint stands for the fake's current one. The time-outs
    // are set before the session is handed out, so they hold from its first connect.
    std::shared_ptr<AndroidTVRemote> makeRemote(bool wantsText, QString fingerprint = {}) {
        auto made = AndroidTVRemote::make("127.0.0.1", fingerprint.isEmpty() ? tv->fingerprint() : fingerprint,
                                          "Halvorane", wantsText);
        made->setTimeouts(shortTimeouts);
        return made;
    }

private slots:
    void initTestCase() {
        // Comes before anything listens or connects, because the fake needs the fixed port for
        // itself.
        REQUIRE_PRIVATE_NETWORK();
        // The in-memory keychain has to be in place before obtainClientIdentity is called on the
        // next line.
        Keychain::setShared(&keychain);
        client = certificateFingerprint(obtainClientIdentity().certificate);
        tvCertificate = test::TestCertificate::make("android tv");
        otherCertificate = test::TestCertificate::make("another tv");
        QVERIFY(!tvCertificate.certificate.isNull() && !otherCertificate.certificate.isNull());
    }

    void init() {
        tv = std::make_unique<FakeAndroidTV>(tvCertificate);
        // A new fake starts without this client, so the fingerprint goes in before each test.
        // Without it a connect ends in notPaired, as aTVThatForgotThisComputer shows.
        tv->pairedClients.insert(client);
        QVERIFY(tv->isListening());
        remote = makeRemote(false);
        systemLog.clear();
    }

    void cleanup() {
        // The session goes before the fake, so it never sees its TV vanish during the clean-up.
        remote.reset();
        tv.reset();
    }

    void theHandshake_data() {
        QTest::addColumn<bool>("wantsText");
        QTest::addColumn<qint64>("features");
        // 611 is 512+64+32+2+1, and text input adds the bit of value 4, which gives 615. The TV's
        // 639 (512+127) contains all these bits, so the AND leaves both values unchanged.
        QTest::newRow("keys only") << false << qint64(611);
        QTest::newRow("with text input") << true << qint64(615);
    }
    void theHandshake() {
        QFETCH(bool, wantsText);
        QFETCH(qint64, features);
        remote = makeRemote(wantsText);
        QVERIFY(test::completes(remote->ensureReady()));
        QCOMPARE(tv->activeFeatures, QList<qint64>{features});
        // The configure reply carries the requested code ANDed with the TV's own (639).
        const ProtoReader reply(tv->remoteMessages.first());
        QCOMPARE(reply.nested(1)->number(1), quint64(features & 639));
        QCOMPARE(reply.nested(1)->nested(2)->string(5), QString("halvorane"));
        QCOMPARE(remote->model(), QString("Fake TV"));
        QCOMPARE(remote->vendor(), QString("Fakes Inc."));
        // Only the first two lines are compared, as more may follow once the session is ready,
        // such as the volume report.
        QCOMPARE(lines().mid(0, 2), QStringList({"Android TV remote: connected to 127.0.0.1",
                                                 "Android TV remote: configure features=639 model=Fake TV "
                                                 "vendor=Fakes Inc."}));
        QVERIFY(test::completes(remote->ensureReady())); // ready: nothing more
        QCOMPARE(tv->remoteConnections, 1);
    }

    // QCoro tasks start running when they are called, so three connects are wanted before the
    // first is awaited. One connection and one feature message show that the later callers wait
    // for the first one's handshake; keyVolumeState joins in the same way as ensureReady.
    void callersDuringAConnectJoinIt() {
        auto first = remote->ensureReady();
        auto second = remote->ensureReady();
        auto volume = remote->keyVolumeState();
        QVERIFY(test::completes(std::move(first)));
        QVERIFY(test::completes(std::move(second)));
        QVERIFY(test::resultOf(std::move(volume)));
        QCOMPARE(tv->remoteConnections, 1);
        QCOMPARE(tv->activeFeatures.size(), 1);
    }

    void keysAndAppLinks() {
        QVERIFY(test::completes(remote->sendKey(TVRemoteKey::Plain::up)));
        QVERIFY(test::completes(remote->sendKey(TVRemoteKey::digit(5))));
        // Neither this text key nor nextInput below adds a code to the fake's list or a "sent"
        // line to the log, yet both calls complete without an error.
        QVERIFY(test::completes(remote->sendKey(TVRemoteKey::text("ignored"))));
        QVERIFY(test::completes(remote->sendKey(TVRemoteKey::Plain::nextInput)));
        QVERIFY(test::completes(remote->stepVolume(true)));
        QVERIFY(test::completes(remote->stepVolume(false)));
        QVERIFY(test::completes(remote->toggleMute()));
        // The result is false although the link does reach the fake, so false here can't be read
        // as "nothing was sent".
        QCOMPARE(test::resultOf(remote->sendRemoteKey(TVRemoteKey::app(TVApp::youTube))), false);
        // Digit 5 arrives as 12, so digits are offset by 7; the last three codes are volume up,
        // volume down and mute.
        QTRY_COMPARE(tv->keys, (QList<int>{19, 12, 24, 25, 164}));
        QTRY_COMPARE(tv->appLinks, QStringList{appLink(TVApp::youTube)});
        const QStringList sent = lines().filter(" sent");
        QCOMPARE(sent, QStringList({"Android TV remote: key 19 sent", "Android TV remote: key 12 sent",
                                    "Android TV remote: key 24 sent", "Android TV remote: key 25 sent",
                                    "Android TV remote: key 164 sent", "Android TV remote: open youTube sent"}));
        // Every key press travels as key inject with direction 3.
        QVERIFY(tv->remoteMessages.contains(QByteArray::fromHex("520408131003")));
    }

    void volumeReports_data() {
        QTest::addColumn<qint64>("level");
        QTest::addColumn<qint64>("max");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<KeyVolumeState>("state");
        // The level becomes a percentage of the maximum: 7/15 is 46.7 and gives 47, 1/8 is 12.5
        // and gives 13. A maximum of 0 can't be divided by, so the percentage is absent and the
        // last flag turns false.
        QTest::newRow("7 of 15") << qint64(7) << qint64(15) << false << KeyVolumeState{47, false, true};
        QTest::newRow("a half rounds up") << qint64(1) << qint64(8) << true << KeyVolumeState{13, true, true};
        QTest::newRow("no maximum") << qint64(7) << qint64(0) << false << KeyVolumeState{std::nullopt, false, false};
    }
    void volumeReports() {
        QFETCH(qint64, level);
        QFETCH(qint64, max);
        QFETCH(bool, muted);
        QFETCH(KeyVolumeState, state);
        QList<KeyVolumeState> reports;
        // The observer is added before the connect, or the TV's first report could pass unseen and
        // the counts of 1 and 2 below would not hold.
        remote->observeVolumeReports([&reports](const KeyVolumeState &report) { reports.append(report); });
        QVERIFY(test::completes(remote->ensureReady()));
        QTRY_COMPARE(reports.size(), 1); // the TV's first report
        tv->sendVolume(level, max, muted);
        QTRY_COMPARE(reports.size(), 2);
        QCOMPARE(reports.last(), state);
        QCOMPARE(test::resultOf(remote->keyVolumeState()), state);
        QCOMPARE(lines().last(), "Android TV remote: volume " + QString::number(level) + "/" + QString::number(max) +
                                     " muted=" + (muted ? "true" : "false"));
    }

    void pingsAreAnswered() {
        QVERIFY(test::completes(remote->ensureReady()));
        for (qint64 value = 1; value <= 2000; ++value)
            tv->sendPing(value);
        // Waits up to 10 s, twice the default of QTRY_COMPARE, for all 2000 answers. The last
        // answer being 2000 shows that each reply carries the value of its ping.
        QTRY_COMPARE_WITH_TIMEOUT(tv->pingAnswers.size(), 2000, 10000);
        QCOMPARE(tv->pingAnswers.last(), 2000);
        QVERIFY(remote->isConnected());
    }

    void aTVThatNeverHandshakes() {
        tv->answersConfiguration = false;
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(androidFailure(remote->ensureReady()), std::optional(AndroidTVError::noResponse));
        QVERIFY(timer.elapsed() >= 250);
        QVERIFY(lines().contains("Android TV remote: no handshake from 127.0.0.1"));
        // Giving up also closes the link; the fake sees the close a little later, so it is polled.
        QTRY_COMPARE(tv->openRemoteLinks(), 0);
    }

    // The watch gives the TV all its time, timed from the open link on the continuous clock. A few
    // tries, as a coarse timer fires early in most.
    void theHandshakeWatchNeverEndsEarly() {
        tv->answersConfiguration = false;
        for (int attempt = 0; attempt < 5; ++attempt) {
            systemLog.clear();
            remote = makeRemote(false);
            QCOMPARE(androidFailure(remote->ensureReady()), std::optional(AndroidTVError::noResponse));
            const auto opened = systemLog.writtenAt("Android TV remote: connected to 127.0.0.1");
            const auto ended = systemLog.writtenAt("Android TV remote: no handshake from 127.0.0.1");
            QVERIFY(opened && ended);
            // Both moments come from the log, so the wait runs from the open link and leaves out
            // the time spent connecting. That allows the full 300 ms to be demanded, without the
            // slack of the test above.
            const auto waited = std::chrono::duration<double, std::milli>(*ended - *opened);
            QVERIFY2(waited >= shortTimeouts.handshake, qPrintable(QString::number(waited.count()) + " ms"));
        }
    }

    void aTVThatForgotThisComputer() {
        tv->pairedClients.clear();
        QCOMPARE(androidFailure(remote->ensureReady()), std::optional(AndroidTVError::notPaired));
        // The link is logged as dropped, not as a failed connect: the refusal of the client
        // arrives on a link the session already counted as open. A wrong TV certificate, in the
        // next test, fails the connect itself.
        QVERIFY(lines().last().startsWith("Android TV remote: disconnected from 127.0.0.1 ("));
    }

    void anotherTVAtTheAddress() {
        // The session from init is already pinned to tvCertificate's fingerprint, so changing the
        // fake's certificate now produces the mismatch.
        tv->setIdentity(otherCertificate);
        QCOMPARE(androidFailure(remote->ensureReady()), std::optional(AndroidTVError::differentTV));
        QVERIFY(systemLog.messages("network").contains("TLS: TV certificate doesn't match the paired one"));
        QVERIFY(lines().last().startsWith("Android TV remote: connect failed at 127.0.0.1: "));
    }

    void nobodyAtTheAddress() {
        tv.reset();
        QElapsedTimer timer;
        timer.start();
        // On loopback a port without a listener refuses at once, so the error comes well before
        // the 2 s open limit. A query reports the failed connect with the same error as
        // ensureReady.
        QCOMPARE(androidFailure(remote->keyVolumeState()), std::optional(AndroidTVError::noResponse));
        QVERIFY(timer.elapsed() < 1000);
    }

    void disconnectFailsTheWaiters() {
        tv->answersConfiguration = false;
        // A 5 s handshake limit keeps the watch from ending the wait first. It would fail with the
        // same noResponse, and the test could not tell the two apart.
        remote->setTimeouts({.open = 2000ms, .handshake = 5000ms});
        auto waiting = remote->ensureReady();
        // isConnected turns true when the link opens, before the handshake is done; here the
        // handshake never completes.
        QTRY_VERIFY(remote->isConnected());
        QVERIFY(test::completes(remote->disconnect()));
        QCOMPARE(androidFailure(std::move(waiting)), std::optional(AndroidTVError::noResponse));
        QVERIFY(lines().filter("disconnected").isEmpty()); // no line of its own
    }

    void hostileFramesDropTheLink_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("a frame over 65,536 bytes") << appendVarint(70000) + QByteArray(70000, 'x');
        // A varint for 64 bits takes at most ten bytes, and here the eleventh still has its
        // continuation bit set.
        QTest::newRow("an overlong length") << QByteArray(11, '\xff');
        // 0b is field 1 with wire type 3, the start of a group.
        QTest::newRow("a group") << frameMessage(QByteArray::fromHex("0b"));
        // 0a 05 announces five bytes for field 1, but only one follows. The outer frame is
        // complete, so the failure lies in the message and not in the framing.
        QTest::newRow("a truncated field") << frameMessage(QByteArray::fromHex("0a05ab"));
    }
    void hostileFramesDropTheLink() {
        QFETCH(QByteArray, bytes);
        QVERIFY(test::completes(remote->ensureReady()));
        tv->sendRaw(bytes);
        QTRY_VERIFY(!remote->isConnected());
        QVERIFY(lines().last().startsWith("Android TV remote: disconnected from 127.0.0.1 ("));
        // The next command connects again.
        QVERIFY(test::completes(remote->sendKey(TVRemoteKey::Plain::ok)));
        QCOMPARE(tv->remoteConnections, 2);
        QTRY_COMPARE(tv->keys, QList<int>{23});
    }

    void unknownMessagesAndErrors() {
        QVERIFY(test::completes(remote->ensureReady()));
        // F8 03 is the tag of field 63 and A0 06 that of field 100, both varints. Unknown fields
        // are logged by number and the link stays up.
        tv->sendMessage(QByteArray::fromHex("F80301A00602"));
        // An empty field 3 is the TV's error message. It too is only logged.
        tv->sendMessage(QByteArray::fromHex("1A00"));
        QTRY_VERIFY(lines().contains("Android TV remote: the TV reported an error"));
        QVERIFY(lines().contains("Android TV remote: message with fields [63, 100]"));
        QVERIFY(remote->isConnected());
    }

    void silenceDropsTheLink() {
        remote->setTimeouts({.open = 2000ms, .handshake = 300ms, .silence = 300ms});
        QVERIFY(test::completes(remote->ensureReady()));
        QTRY_VERIFY(!remote->isConnected());
        QCOMPARE(lines().last(), "Android TV remote: disconnected from 127.0.0.1 (The TV didn't answer.)");
    }

    // ---- Text ----

    void noTextBox() {
        remote = makeRemote(true);
        QElapsedTimer timer;
        timer.start();
        // The session waits out textWait (200 ms) for a report before it says there is no box. The
        // edits and Enter below then return false and send nothing, not even a key.
        QCOMPARE(field(), std::nullopt);
        QVERIFY(timer.elapsed() >= 150);
        QCOMPARE(test::resultOf(remote->insertText("a")), false);
        QCOMPARE(test::resultOf(remote->pressEnter()), false);
        QCOMPARE(test::resultOf(remote->deleteBackward()), false);
        QVERIFY(tv->edits.isEmpty());
        QVERIFY(tv->keys.isEmpty());
    }

    void typingIntoAnEmptyBox() {
        // The parts are the text, the selection's start and end, and the field counter that edits
        // send back to the TV.
        tv->textField = BoxField{"", 0, 0, 4};
        remote = makeRemote(true);
        QCOMPARE(test::resultOf(remote->insertText("abc")), true);
        QCOMPARE(tv->edits.size(), 1);
        QCOMPARE(tv->edits[0].start, 0);
        QCOMPARE(tv->edits[0].end, 0);
        QCOMPARE(tv->edits[0].text, QString("abc"));
        QCOMPARE(tv->edits[0].fieldCounter, 4);
        QVERIFY(lines().contains("Android TV remote: text edit (3 in, 0 out) sent"));
        // The next edit builds on the TV's echo: the caret after the three letters.
        QCOMPARE(test::resultOf(remote->insertText("d")), true);
        QCOMPARE(tv->edits[1].start, 3);
        // The echo of the first edit raised the field counter from 4 to 5. Had insertText returned
        // before the echo, this edit would still carry 4 and start at 0.
        QCOMPARE(tv->edits[1].fieldCounter, 5);
        QCOMPARE(tv->edits[1].imeCounter, 2);
        QCOMPARE(tv->textField->value, QString("abcd"));
        QCOMPARE(test::resultOf(remote->pressEnter()), true);
        QTRY_COMPARE(tv->keys, QList<int>{66});
    }

    void aBackwardSelectionIsReplaced() {
        // The selection runs from 4 back to 1. The edit puts the ends in order and replaces
        // positions 1 to 4, so "hello" loses "ell" and becomes "hio".
        tv->textField = BoxField{"hello", 4, 1, 0};
        remote = makeRemote(true);
        QCOMPARE(test::resultOf(remote->insertText("i")), true);
        QCOMPARE(tv->edits[0].start, 1);
        QCOMPARE(tv->edits[0].end, 4);
        QCOMPARE(tv->textField->value, QString("hio"));
    }

    void deleting() {
        // Positions count UTF-16 units. The emoji takes two, so the caret is at 4 and one deletion
        // removes 2 to 4; cutting a single unit would leave half a surrogate pair.
        tv->textField = BoxField{QString("ok\U0001F600"), 4, 4, 0};
        remote = makeRemote(true);
        QCOMPARE(test::resultOf(remote->deleteBackward()), true);
        QCOMPARE(tv->edits[0].start, 2);
        QCOMPARE(tv->edits[0].end, 4);
        QCOMPARE(tv->textField->value, QString("ok"));
        QVERIFY(lines().contains("Android TV remote: text edit (0 in, 2 out) sent"));
        tv->textField = BoxField{"ok", 0, 0, 9};
        // The session learns of the moved caret only through this report, so the test waits until
        // field() shows it before deleting.
        tv->sendTextField();
        QTRY_COMPARE(field(), std::optional(BoxField{"ok", 0, 0, 9}));
        QCOMPARE(test::resultOf(remote->deleteBackward()), true); // nothing before the caret
        QCOMPARE(tv->edits.size(), 1);
    }

    void anEditWithoutEchoReturnsAtTheDeadline() {
        tv->textField = BoxField{"", 0, 0, 0};
        tv->echoesEdits = false;
        remote = makeRemote(true);
        remote->setTimeouts({.open = 2000ms, .handshake = 300ms, .textWait = 200ms, .echoWait = 300ms});
        // Waits for the box first, so that the time measured below holds the echo wait alone.
        QVERIFY(field());
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(test::resultOf(remote->insertText("x")), true);
        QVERIFY(timer.elapsed() >= 250);
    }

    void textReports() {
        tv->textField = BoxField{"a", 1, 1, 3};
        remote = makeRemote(true);
        QCOMPARE(field(), std::optional(BoxField{"a", 1, 1, 3}));
        QVERIFY(lines().contains("Android TV remote: com.example.search text field open"));
        // A text-field status without a counter keeps the counter; a report without a field closes it.
        tv->sendMessage(QByteArray::fromHex("B2010512031201") + "b");
        QTRY_COMPARE(field(), std::optional(BoxField{"b", 0, 0, 0}));
        QVERIFY(test::completes(remote->applyEdit("c", 0, 0, 0)));
        QCOMPARE(tv->edits.last().imeCounter, 1);
        tv->textField.reset();
        tv->sendTextField();
        QTRY_VERIFY(lines().contains("Android TV remote: com.example.search text field closed"));
        QCOMPARE(test::resultOf(remote->insertText("x")), false);
    }

    void aNewLinkForgetsTheTextBox() {
        tv->textField = BoxField{"a", 1, 1, 3};
        remote = makeRemote(true);
        QVERIFY(field());
        // The field is cleared without a report, so the session still holds "a" when the link
        // drops. The next field() connects again and must not return that old text.
        tv->textField.reset();
        tv->closeRemoteLinks();
        QTRY_VERIFY(!remote->isConnected());
        QCOMPARE(field(), std::nullopt);
    }
};

// The moc include after this line is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestAndroidTVRemote)
#include "tst_AndroidTVRemote.moc"
