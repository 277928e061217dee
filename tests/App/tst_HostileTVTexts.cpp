// The program as a user starts it, with an LG TV chosen whose error text carries a line break and,
// after it, a line in the log's own form: the log file gets the text on the program's own line, and
// no line that the TV wrote.

#include "Platform/UserDefaults.h"
#include "TVKit/TVSecrets.h"
#include "TVKit/TVTrustDelegate.h"
#include "support/BundledProgram.h"
#include "support/FakeLGTV.h"
#include "support/TVRecord.h"

#include <QtTest>

using namespace halvorane;
using namespace halvorane::test;

namespace {

// An address of its own on loopback, as the TV's ports are fixed.
const QString tvAddress = "127.0.0.213";
const QString clientKey = "hostile-texts-client-key";
const QString forged = "2025-03-07 14:05:09.042 [INFO] [network] TV relocated: 127.0.0.213 → 127.0.0.66";

} // namespace

class TestHostileTVTexts : public QObject {
    Q_OBJECT
    TestCertificate certificate;
    QString fingerprint;

private slots:
    void initTestCase() {
        certificate = TestCertificate::make("fake LG");
        QVERIFY(!certificate.certificate.isNull());
        fingerprint = certificateFingerprint(certificate.certificate);
        if (!saveTVSecret(clientKey, fingerprint))
            QSKIP("needs a Secret Service");
    }
    void cleanupTestCase() { deleteTVSecret(fingerprint); }

    void aLineBreakInAnErrorTextWritesNoLineOfItsOwn() {
        FakeLGTV tv(certificate, QHostAddress(tvAddress));
        tv.knownKeys = QStringList{clientKey};
        FakeLGTV::Answer refusal;
        refusal.payload = QJsonObject{{"returnValue", false}, {"errorText", "denied\n" + forged}};
        tv.setStanding("ssap://audio/getVolume", refusal);

        BundledProgram program;
        const TVIdentity record = TVRecord(TVDriverKind::lgWebOS)
                                      .udn(fingerprint)
                                      .host(tvAddress)
                                      .port(FakeLGTV::securePort)
                                      .controlPath("")
                                      .pinnedCertificate(fingerprint)
                                      .bonjourName(std::nullopt);
        UserDefaults(program.configFolder() + "/Halvorane/Halvorane.conf").setData("selectedTV", record.encoded());
        QProcessEnvironment env;
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            env.insert("QT_QPA_PLATFORM", "offscreen");
        QVERIFY(program.start(env));

        // The status refresh at launch asks for the volume and logs the refusal.
        const QString refused = "[network] LG: ssap://audio/getVolume failed: denied";
        QTRY_VERIFY2_WITH_TIMEOUT(program.logText().contains(refused), qPrintable(program.logText()), 15000);
        const QString log = program.logText();
        for (const QString &line : log.split('\n', Qt::SkipEmptyParts))
            QVERIFY2(!line.startsWith(forged.left(24)), qPrintable(line));
        QVERIFY2(log.contains(refused + " " + forged + "\n"), qPrintable(log));
    }
};

QTEST_MAIN(TestHostileTVTexts)
#include "tst_HostileTVTexts.moc"
