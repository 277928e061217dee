/*
 * Follows a box from pairing through storage to relocation. A BoxStore pairs with a FakeAndroidTV,
 * keeps the result in UserDefaults under "selectedBox" and looks for a new address through
 * FakeBonjour. Pairing takes two calls: startPairing makes the fake show a code, and finishPairing
 * sends that code and saves the box. Both return an optional text that is empty on success and
 * otherwise holds the problem. A second store built on the same settings shows what was really
 * written.
 */
#include "Platform/Keychain.h"
#include "Platform/UserDefaults.h"
#include "TVKit/AndroidTV/AndroidTVError.h"
#include "TVKit/AndroidTV/AndroidTVRemote.h"
#include "TVKit/AndroidTV/BoxStore.h"
#include "TVKit/AndroidTV/ClientIdentity.h"
#include "support/Await.h"
#include "support/FakeAndroidTV.h"
#include "support/FakeBonjour.h"
#include "support/LogCapture.h"
#include "support/MemoryKeychain.h"
#include "support/PrivateNetwork.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace halvorane;
using namespace std::chrono_literals;
using Box = BoxStore::Box;
using test::FakeAndroidTV;

// Lets an optional Box be a column of the storedValues table.
Q_DECLARE_METATYPE(std::optional<Box>)

// The box store with a real pairing against the fake TV (in a network namespace of the test's
// own), settings in a temporary folder and an in-process Bonjour.
class TestBoxStore : public QObject {
    Q_OBJECT
    test::LogCapture systemLog;
    test::MemoryKeychain keychain;
    test::TestCertificate boxCertificate;
    // Settings go to a new folder for each test, so no box carries over from one test to the next.
    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<test::FakeBonjour> bonjour;
    std::unique_ptr<FakeAndroidTV> box;
    std::unique_ptr<BoxStore> store;

    // Leaves out the remote session's and other network messages, so whole lists of lines can be
    // compared.
    QStringList boxLines() const { return systemLog.messages("network").filter(QRegularExpression("^Box ")); }

    // Called a second time within a test, this acts as a restart: the new store shares nothing
    // with the old one but the settings and the Bonjour fake.
    std::unique_ptr<BoxStore> makeStore() {
        auto made = std::make_unique<BoxStore>(*defaults);
        made->setRelocationServices(*bonjour, 500ms);
        return made;
    }

    // The code the box shows once the store's pairing has started.
    QString startedCode(const QString &host = "127.0.0.1") {
        // A failed start comes back as "failed: ..." in place of the code, so the reason shows up
        // in the comparison that then goes wrong.
        const std::optional<QString> problem = test::await(store->startPairing("Shield", host, "Shield box"));
        return problem ? "failed: " + *problem : box->shownCode();
    }

private slots:
    void initTestCase() {
        REQUIRE_PRIVATE_NETWORK();
        // Has to precede obtainClientIdentity. That call's result is dropped, as it is made only
        // for its effect.
        Keychain::setShared(&keychain);
        obtainClientIdentity();
        boxCertificate = test::TestCertificate::make("box");
        QVERIFY(!boxCertificate.certificate.isNull());
    }

    void init() {
        folder = std::make_unique<QTemporaryDir>();
        defaults = std::make_unique<UserDefaults>(folder->filePath("settings.conf"));
        bonjour = std::make_unique<test::FakeBonjour>();
        box = std::make_unique<FakeAndroidTV>(boxCertificate);
        store = makeStore();
        systemLog.clear();
    }

    void cleanup() {
        // The store goes first: it was built on the settings and the Bonjour fake that init is
        // about to replace, and may still have a pairing open with the box.
        store.reset();
        box.reset();
    }

    void pairingStoresTheBox() {
        // Attached before the start, so it sees the name appear; a start changes the name once.
        QSignalSpy named(store.get(), &BoxStore::pairingNameChanged);
        const QString code = startedCode();
        QCOMPARE(store->pairingName(), QString("Shield"));
        QCOMPARE(named.size(), 1);
        QCOMPARE(test::await(store->finishPairing(code)), std::nullopt);
        const Box expected{"Shield", "127.0.0.1", box->fingerprint(), "Shield box"};
        QCOMPARE(store->selected(), std::optional(expected));
        QCOMPARE(store->pairingName(), std::nullopt);
        QCOMPARE(boxLines(), QStringList({"Box pairing started: Shield 127.0.0.1", "Box saved: Shield 127.0.0.1"}));
        // Compared as JSON objects, so the order of the keys in the stored bytes doesn't matter.
        const QJsonObject stored = QJsonDocument::fromJson(*defaults->data("selectedBox")).object();
        QCOMPARE(stored, QJsonObject({{"name", "Shield"},
                                      {"host", "127.0.0.1"},
                                      {"fingerprint", box->fingerprint()},
                                      {"bonjourName", "Shield box"}}));
        QCOMPARE(makeStore()->selected(), std::optional(expected));

        // Its typing session pins the box and types.
        const std::shared_ptr<AndroidTVRemote> remote = store->makeRemote();
        QVERIFY(remote->wantsText());
        QCOMPARE(remote->tvID(), box->fingerprint());
        QVERIFY(test::completes(remote->ensureReady()));
        // 615 is the feature code that includes text input, so wantsText has reached the TV.
        QCOMPARE(box->activeFeatures, QList<qint64>{615});
    }

    void aBareAddressIsPaired() {
        // A second fake on ::1, beside the IPv4 one from init. It uses the same certificate.
        FakeAndroidTV ipv6(boxCertificate, QHostAddress::LocalHostIPv6);
        if (!ipv6.isListening())
            QSKIP("no IPv6 loopback here");
        // Blanks and the zone are cut before the address is used: "  ::1%lo \t" becomes "::1",
        // which is also what is logged and saved.
        QVERIFY(!test::await(store->startPairing("Shield", "  ::1%lo \t", std::nullopt)));
        QCOMPARE(boxLines(), QStringList{"Box pairing started: Shield ::1"});
        QCOMPARE(test::await(store->finishPairing(ipv6.shownCode())), std::nullopt);
        QCOMPARE(store->selected()->host, QString("::1"));
    }

    void aWrongCodeKeepsThePairing() {
        const QString code = startedCode();
        // Raises the first hex digit by one, wrapping f to 0, and keeps the rest. The result has
        // the right length and always differs from the code: one that begins with 9 now begins
        // with a, and one that begins with f begins with 0.
        const QString wrong = QString::number((QString(code[0]).toInt(nullptr, 16) + 1) % 16, 16) + code.mid(1);
        QCOMPARE(test::await(store->finishPairing(wrong)), std::optional(errorMessage(AndroidTVError::wrongCode)));
        QCOMPARE(store->pairingName(), QString("Shield"));
        // The right code still works on the same pairing; no new start is needed after a wrong
        // one.
        QCOMPARE(test::await(store->finishPairing(code)), std::nullopt);
        QVERIFY(store->selected());
    }

    void finishingWithoutAPairing() {
        // With no pairing under way the call returns a message at once and has no box to ask.
        QCOMPARE(test::await(store->finishPairing("123456")), std::optional(errorMessage(AndroidTVError::noResponse)));
    }

    void aNewPairingCancelsTheOneUnderWay() {
        startedCode();
        startedCode();
        // The cancel line stands between the two starts, so the old pairing is ended before the
        // new one is logged as started.
        QCOMPARE(boxLines(), QStringList({"Box pairing started: Shield 127.0.0.1", "Box pairing cancelled",
                                          "Box pairing started: Shield 127.0.0.1"}));
        QCOMPARE(box->pairingConnections, 2);
    }

    void theBoxClosingItsWindow() {
        startedCode();
        box->closePairingWindow();
        // The box's close reaches the store without any call from the test, so it is polled for.
        // The name is gone as soon as the problem is set.
        QTRY_COMPARE(store->pairingProblem(), std::optional(errorMessage(AndroidTVError::pairingClosed)));
        QCOMPARE(store->pairingName(), std::nullopt);
        QCOMPARE(boxLines().last(), "Box pairing closed by the box");
        // The next start clears the problem.
        startedCode();
        QCOMPARE(store->pairingProblem(), std::nullopt);
    }

    void cancellingIsQuietOnTheBox() {
        startedCode();
        store->cancelPairing();
        store->cancelPairing();
        // The second cancel finds nothing to end and logs nothing. A pairing the user ends is not
        // a problem, so pairingProblem stays empty.
        QCOMPARE(boxLines().filter("cancelled").size(), 1);
        QTRY_COMPARE(box->pairingConnections, 1);
        QCOMPARE(store->pairingProblem(), std::nullopt);
    }

    void aStartThatFails() {
        box.reset();
        const std::optional<QString> problem = test::await(store->startPairing("Shield", "127.0.0.1", std::nullopt));
        QVERIFY(problem);
        // The text returned to the caller is the same as the one in the log, and no pairing name
        // is left behind.
        QCOMPARE(boxLines(), QStringList{"Box pairing failed: host=127.0.0.1: " + *problem});
        QCOMPARE(store->pairingName(), std::nullopt);
    }

    void storedValues_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<std::optional<Box>>("box");
        // Keys the store doesn't know, such as extra, are ignored, and a missing Bonjour name is
        // allowed.
        QTest::newRow("without a Bonjour name")
            << QByteArray(R"({"host":"10.0.0.9","fingerprint":"sha256:ab","name":"Box","extra":1})")
            << std::optional(Box{"Box", "10.0.0.9", "sha256:ab", std::nullopt});
        QTest::newRow("a null Bonjour name")
            << QByteArray(R"({"name":"B","host":"h","fingerprint":"f","bonjourName":null})")
            << std::optional(Box{"B", "h", "f", std::nullopt});
        // Name, host and fingerprint must be present as strings; if one is missing or has another
        // type, the whole value counts as no box.
        QTest::newRow("no host") << QByteArray(R"({"name":"B","fingerprint":"f"})") << std::optional<Box>();
        QTest::newRow("a number for the name")
            << QByteArray(R"({"name":1,"host":"h","fingerprint":"f"})") << std::optional<Box>();
        QTest::newRow("not JSON") << QByteArray("\xff{") << std::optional<Box>();
        QTest::newRow("an array") << QByteArray("[]") << std::optional<Box>();
    }
    void storedValues() {
        QFETCH(QByteArray, stored);
        // This local hides the member box, the fake TV, within the test.
        QFETCH(std::optional<Box>, box);
        defaults->setData("selectedBox", stored);
        // The store from init was built before the value existed, so a new one is made to read it.
        // Unusable values are passed over without a log line.
        QCOMPARE(makeStore()->selected(), box);
        QVERIFY(systemLog.messages("network").isEmpty());
    }

    void relocation() {
        store->save(Box{"Shield", "10.0.0.9", "sha256:ab", "Shield box"});
        // The advert has the address already stored, so relocate finds the box but returns false
        // and saves nothing.
        bonjour->publish({"Shield box", "_androidtvremote2._tcp", "local", 2}, {QHostAddress("10.0.0.9"), 6466, {}});
        systemLog.clear();
        QCOMPARE(test::await(store->relocate()), false); // the same address
        QVERIFY(boxLines().isEmpty());
        // The old advert has to go first, or the name would be advertised with both addresses.
        bonjour->withdraw({"Shield box", "_androidtvremote2._tcp", "local", 2});
        bonjour->publish({"Shield box", "_androidtvremote2._tcp", "local", 2}, {QHostAddress("10.0.0.12"), 6466, {}});
        QCOMPARE(test::await(store->relocate()), true);
        QCOMPARE(store->selected()->host, QString("10.0.0.12"));
        // The move is logged with old and new address, and then the ordinary save adds its own
        // line.
        QCOMPARE(boxLines(), QStringList({"Box relocated: 10.0.0.9 \u2192 10.0.0.12", "Box saved: Shield 10.0.0.12"}));
        QCOMPARE(makeStore()->selected()->host, QString("10.0.0.12"));
    }

    void relocationNeedsABonjourName() {
        store->save(Box{"Box", "10.0.0.9", "sha256:ab", std::nullopt});
        QCOMPARE(test::await(store->relocate()), false);
        // Without a Bonjour name there is nothing to look for, so relocate returns false without
        // starting a browser.
        QCOMPARE(bonjour->browsedTypes(), QStringList());
        store->forget();
        QCOMPARE(test::await(store->relocate()), false);
        QCOMPARE(store->selected(), std::nullopt);
        // Forgetting removes the key itself and doesn't leave an empty value. With no box
        // selected, makeRemote gives a null pointer that callers have to check.
        QVERIFY(!defaults->contains("selectedBox"));
        QCOMPARE(boxLines().last(), "Box forgotten");
        QCOMPARE(store->makeRemote(), nullptr);
    }

    void aBoxThatCannotBeStoredIsKeptButNotLoggedAsSaved() {
        QFile blocker(folder->filePath("blocker"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // A regular file stands where the path needs a folder, so the settings can't be written,
        // whatever rights the test runs with.
        UserDefaults unwritable(folder->filePath("blocker/settings.conf"));
        BoxStore kept(unwritable);
        kept.save(Box{"Shield", "10.0.0.9", "sha256:ab", std::nullopt});
        // The box stays selected in memory for this run although the write failed; only the "Box
        // saved" line is withheld.
        QCOMPARE(kept.selected()->name, QString("Shield"));
        QVERIFY(boxLines().filter("Box saved").isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestBoxStore)
#include "tst_BoxStore.moc"
