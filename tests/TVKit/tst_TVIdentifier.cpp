/*
 * Checks how a device is matched to a driver kind and how a saved TV is recognised at a new
 * address. identifyTV() tries one kind and identifyAnyTV() tries them in turn; both end in a full
 * TVIdentity, in NeedsPairing or in an error. confirmTV() takes a saved record and an address, and
 * fails if another device answers there. Roku and Sony answers come from FakeDriverProbes, which
 * also notes its calls, while port checks and UPnP meet real listeners on loopback addresses.
 * Probes and log start fresh for each test, but the keychain keeps its secrets from one test to
 * the next.
 */
#include "TVKit/Sony/SonyError.h"
#include "TVKit/TVError.h"
#include "TVKit/TVIdentifier.h"
#include "TVKit/TVSecrets.h"
#include "support/Await.h"
#include "support/FakeDriverProbes.h"
#include "support/FakeUPnPRenderer.h"
#include "support/LogCapture.h"
#include "support/MemoryKeychain.h"
#include "support/PrivateNetwork.h"
#include "support/TVRecord.h"

#include <QTcpServer>
#include <QtTest>

using namespace halvorane;
using TVIdentifier::NeedsPairing;
using TVIdentifier::Result;

namespace {
// Identification tests look at this address, and record() stores it as the last known one.
// Confirmation tests look at the second address, so a result that still holds the old host is
// noticed.
const QString host = "127.0.0.2";
const QString moved = "127.0.0.3";

// Keeps the given ports open for as long as the object lives. The servers accept connections but
// never send anything, which is enough for drivers recognised by their open ports.
struct Listeners {
    std::vector<std::unique_ptr<QTcpServer>> servers;
    Listeners(const QString &address, std::initializer_list<quint16> ports) {
        for (quint16 port : ports) {
            servers.push_back(std::make_unique<QTcpServer>());
            servers.back()->listen(QHostAddress(address), port);
        }
    }
};

// Turns a task's failure into its message, so that a test can compare it as text. Tasks of
// different result types fit the auto parameter. Success gives "no failure", which makes a missing
// error show up in the comparison; an exception not derived from Error passes through.
QString failureText(auto task) {
    try {
        test::await(std::move(task));
    } catch (const Error &error) {
        return error.message();
    }
    return "no failure";
}

// A saved record whose name, port and certificate differ from what the probes and the renderer
// report. A test can thus tell a field that was kept from one that was read anew: "Den TV" is old,
// "Bedroom" is new.
TVIdentity record(TVDriverKind driver, const QString &udn) {
    return test::TVRecord(driver)
        .udn(udn)
        .name("Den TV")
        .maker("Maker")
        .model("M1")
        .host(host)
        .port(1234)
        .controlPath("")
        .bonjourName("Den")
        .pinnedCertificate("sha256:ab");
}
} // namespace

class TestTVIdentifier : public QObject {
    Q_OBJECT
    test::LogCapture log;
    std::unique_ptr<test::FakeDriverProbes> probes;
    // Must outlive the tests, since initTestCase() hands out its address as the shared keychain.
    test::MemoryKeychain keychain;

private slots:
    void initTestCase() { Keychain::setShared(&keychain); }
    // Qt Test runs this before each data row too, so scripted answers and recorded calls don't
    // leak from one row into the next.
    void init() {
        REQUIRE_PRIVATE_NETWORK();
        log.clear();
        probes = std::make_unique<test::FakeDriverProbes>();
    }

    void portKinds_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QList<int>>("open");
        QTest::addColumn<bool>("matches");
        // Android TV needs 6466 and 6467 together, while for LG either 3000 or 3001 will do.
        QTest::newRow("Android TV needs both ports") << int(TVDriverKind::androidTV) << QList<int>{6466, 6467} << true;
        QTest::newRow("only 6466 is not an Android TV") << int(TVDriverKind::androidTV) << QList<int>{6466} << false;
        QTest::newRow("LG on the plain port") << int(TVDriverKind::lgWebOS) << QList<int>{3000} << true;
        QTest::newRow("LG on the secure port") << int(TVDriverKind::lgWebOS) << QList<int>{3001} << true;
        QTest::newRow("no LG port") << int(TVDriverKind::lgWebOS) << QList<int>{6466} << false;
    }
    void portKinds() {
        QFETCH(int, kind);
        QFETCH(QList<int>, open);
        QFETCH(bool, matches);
        std::vector<std::unique_ptr<QTcpServer>> servers;
        for (int port : open) {
            servers.push_back(std::make_unique<QTcpServer>());
            // Checked at once, because a port that can't be opened would otherwise look like a
            // failed identification.
            QVERIFY(servers.back()->listen(QHostAddress(host), quint16(port)));
        }
        const auto driver = TVDriverKind(kind);
        // Open ports reveal the kind of TV but not which one it is, so a match gives NeedsPairing
        // and no identity.
        if (matches)
            QCOMPARE(test::await(TVIdentifier::identifyTV(driver, host, std::nullopt, probes.get())),
                     Result(NeedsPairing{driver}));
        else
            QCOMPARE(failureText(TVIdentifier::identifyTV(driver, host, std::nullopt, probes.get())),
                     "This device has no volume control.");
    }

    void rokuRecord() {
        // The fourth value becomes the udn, after the prefix "roku:". Port 8060 isn't among these
        // values: the driver supplies it.
        probes->roku[host] = RokuECP::DeviceInfo{"Bedroom", "3930X", "Roku", "YJ001", true};
        const Result result =
            test::await(TVIdentifier::identifyTV(TVDriverKind::roku, host, QString("Bedroom"), probes.get()));
        // Throws if the result is NeedsPairing, so this also checks that a Roku is usable without
        // pairing.
        const TVIdentity identity = std::get<TVIdentity>(result);
        QCOMPARE(identity.udn, "roku:YJ001");
        QCOMPARE(identity.friendlyName, "Bedroom");
        QCOMPARE(identity.manufacturer, "Roku");
        QCOMPARE(identity.modelName, "3930X");
        QCOMPARE(identity.host, host);
        QCOMPARE(identity.controlPort, 8060);
        QCOMPARE(identity.renderingControlPath, "");
        QCOMPARE(identity.bonjourName, std::optional<QString>("Bedroom"));
        QCOMPARE(identity.driver, TVDriverKind::roku);
        QCOMPARE(identity.pinnedCertificate, std::nullopt);
    }

    // Both kinds would match here. LG wins, and the empty call list shows that the Roku probe
    // wasn't even asked.
    void lgIsTriedBeforeRoku() {
        Listeners lg(host, {3000});
        probes->roku[host] = RokuECP::DeviceInfo{"Bedroom", "", "Roku", "1", true};
        QCOMPARE(test::await(TVIdentifier::identifyAnyTV(host, std::nullopt, probes.get())),
                 Result(NeedsPairing{TVDriverKind::lgWebOS}));
        QVERIFY(probes->calls.isEmpty());
    }

    void sonyNeedsPairing() {
        probes->sony[host] = SonyBravia::Identification{{host, std::nullopt}, "KD-55", "5.0"};
        QCOMPARE(test::await(TVIdentifier::identifyAnyTV(host, std::nullopt, probes.get())),
                 Result(NeedsPairing{TVDriverKind::sony}));
    }

    // When no driver matches, the caller gets one general error, and each driver's own reason goes
    // to the log. The five lines also fix the order of the attempts: LG, Roku, UPnP, Sony, Android
    // TV.
    void nothingMatches() {
        probes->roku[host] = test::FakeDriverProbes::failure(SonyError::unexpectedReply);
        QCOMPARE(failureText(TVIdentifier::identifyAnyTV(host, std::nullopt, probes.get())),
                 "This device has no volume control.");
        const QStringList lines = log.messages("network").filter("Driver ");
        QCOMPARE(lines.size(), 5);
        QCOMPARE(lines[0], "Driver lgWebOS didn't match 127.0.0.2: This device has no volume control.");
        QCOMPARE(lines[1], "Driver roku didn't match 127.0.0.2: " + errorMessage(SonyError::unexpectedReply));
        QVERIFY(lines[2].startsWith("Driver upnp didn't match 127.0.0.2: "));
        QVERIFY(lines[3].startsWith("Driver sony didn't match 127.0.0.2: "));
        QVERIFY(lines[4].startsWith("Driver androidTV didn't match 127.0.0.2: "));
    }

    void confirmRoku() {
        // The same model with another serial number is a different TV, and the error names the one
        // that answered.
        probes->roku[moved] = RokuECP::DeviceInfo{"Bedroom", "3930X", "Roku", "OTHER", true};
        QCOMPARE(failureText(TVIdentifier::confirmTV(record(TVDriverKind::roku, "roku:YJ001"), moved, probes.get())),
                 "A different device answered (roku:OTHER).");
        probes->roku[moved] = RokuECP::DeviceInfo{"Bedroom", "3930X", "Roku", "YJ001", true};
        const TVIdentity found =
            test::await(TVIdentifier::confirmTV(record(TVDriverKind::roku, "roku:YJ001"), moved, probes.get()));
        QCOMPARE(found.host, moved);
        // A confirmed Roku gets a record built from its answer. The Bonjour name is carried over
        // from the saved record, but the pinned certificate is not.
        QCOMPARE(found.bonjourName, std::optional<QString>("Den"));
        QCOMPARE(found.friendlyName, "Bedroom"); // a freshly built record
        QCOMPARE(found.pinnedCertificate, std::nullopt);
    }

    void confirmSonyWithoutKeyAsksNoSystemInformation() {
        probes->sony[moved] = SonyBravia::Identification{{moved, std::nullopt}, "KD", "5"};
        // Other tests store a key under this same name, so its absence is made certain here and
        // doesn't depend on the order of the tests.
        deleteTVSecret("sony:abc");
        QCOMPARE(failureText(TVIdentifier::confirmTV(record(TVDriverKind::sony, "sony:abc"), moved, probes.get())),
                 errorMessage(SonyError::keyRefused));
        // The search for the interface comes first and succeeds; the missing key then stops the
        // check before the sonySystem question.
        QCOMPARE(probes->calls, QStringList{"sonyInterface 127.0.0.3"});
    }

    void confirmSony() {
        probes->sony[moved] = SonyBravia::Identification{{moved, std::nullopt}, "KD", "5"};
        probes->sonySystem[moved] = SonyBravia::SystemInformation{"abc", "KD"};
        QVERIFY(saveTVSecret("0000", "sony:abc"));
        const TVIdentity kept = record(TVDriverKind::sony, "sony:abc");
        QCOMPARE(test::await(TVIdentifier::confirmTV(kept, moved, probes.get())).host, moved);
        // Pinned: only the TV with that certificate is reached, so the key goes with the first question.
        QCOMPARE(probes->calls, (QStringList{"sonyInterface 127.0.0.3", "sonySystem 127.0.0.3 key=0000"}));
        // The interface still answers, but the TV now calls itself xyz, which gives sony:xyz and
        // not the saved sony:abc.
        probes->sonySystem[moved] = SonyBravia::SystemInformation{"xyz", "KD"};
        QCOMPARE(failureText(TVIdentifier::confirmTV(kept, moved, probes.get())),
                 "A different device answered (sony:xyz).");
    }

    // Over plain HTTP the TV names itself without the key first; another one never gets the key.
    void confirmUnpinnedSony() {
        probes->sony[moved] = SonyBravia::Identification{{moved, std::nullopt}, "KD", "5"};
        probes->sonySystem[moved] = SonyBravia::SystemInformation{"abc", "KD"};
        QVERIFY(saveTVSecret("0000", "sony:abc"));
        TVIdentity kept = record(TVDriverKind::sony, "sony:abc");
        // Without a pinned certificate nothing vouches for the device before it has answered,
        // which changes the order of the questions.
        kept.pinnedCertificate.reset();
        QCOMPARE(test::await(TVIdentifier::confirmTV(kept, moved, probes.get())).host, moved);
        QCOMPARE(probes->calls,
                 (QStringList{"sonyInterface 127.0.0.3", "sonySystem 127.0.0.3", "sonySystem 127.0.0.3 key=0000"}));
        probes->sonySystem[moved] = SonyBravia::SystemInformation{"xyz", "KD"};
        // The list grows with each probe. Clearing it leaves just the second attempt, which must
        // end after the question without a key.
        probes->calls.clear();
        QCOMPARE(failureText(TVIdentifier::confirmTV(kept, moved, probes.get())),
                 "A different device answered (sony:xyz).");
        QCOMPARE(probes->calls, (QStringList{"sonyInterface 127.0.0.3", "sonySystem 127.0.0.3"}));
    }

    void confirmAndroidTVAndLGKeepEverythingButTheHost_data() {
        QTest::addColumn<int>("driver");
        QTest::newRow("Android TV") << int(TVDriverKind::androidTV);
        QTest::newRow("LG") << int(TVDriverKind::lgWebOS);
    }
    void confirmAndroidTVAndLGKeepEverythingButTheHost() {
        QFETCH(int, driver);
        const TVIdentity kept = record(TVDriverKind(driver), "sha256:ab");
        // Unlike Roku, these kinds keep the saved record, pinned certificate included, and get
        // just the new host.
        TVIdentity expected = kept;
        expected.host = moved;
        QCOMPARE(test::await(TVIdentifier::confirmTV(kept, moved, probes.get())), expected);
        // Both fakes are scripted because the rows share this body. A changed certificate comes
        // back as that same error.
        probes->androidTV[moved] = test::FakeDriverProbes::failure(TVError::certificateChanged);
        probes->lg[moved] = test::FakeDriverProbes::failure(TVError::certificateChanged);
        QCOMPARE(failureText(TVIdentifier::confirmTV(kept, moved, probes.get())),
                 errorMessage(TVError::certificateChanged));
    }

    void confirmUPnP() {
        // The saved port is 1234 but the renderer listens on 9197, so the expected control port
        // can't come from the old record.
        test::FakeUPnPRenderer tv(QHostAddress(moved), 9197);
        const TVIdentity found = test::await(TVIdentifier::confirmTV(
            record(TVDriverKind::upnp, "uuid:0f0e0d0c-0000-1000-8000-00000000cafe"), moved, probes.get()));
        QCOMPARE(found.host, moved);
        QCOMPARE(found.controlPort, 9197);
        QCOMPARE(found.bonjourName, std::optional<QString>("Den"));
        QCOMPARE(failureText(TVIdentifier::confirmTV(record(TVDriverKind::upnp, "uuid:other"), moved, probes.get())),
                 "A different device answered (uuid:0f0e0d0c-0000-1000-8000-00000000cafe).");
    }
};

QTEST_GUILESS_MAIN(TestTVIdentifier)
#include "tst_TVIdentifier.moc"
