/*
 * Tests how a client certificate and its RSA key are made, stored, loaded and taken apart,
 * together with the DER writer and reader. The identity tests share one secret store that lasts
 * for the whole class, so they depend on their order: the first needs an empty store, and later
 * ones work with what earlier ones left. The log, cleared before each test, shows which path a
 * load took. The openssl tool reads the finished certificate as a second opinion, independent of
 * the code that wrote it.
 */
#include "Platform/Keychain.h"
#include "Platform/RSAKey.h"
#include "TVKit/AndroidTV/AndroidTVError.h"
#include "TVKit/AndroidTV/ClientIdentity.h"
#include "TVKit/AndroidTV/DER.h"
#include "TVKit/AndroidTV/ProtoWire.h"
#include "TVKit/TVTrustDelegate.h"
#include "support/LogCapture.h"
#include "support/PrivateSecretService.h"
#include "support/TestCertificate.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace halvorane;

namespace {

// Spaces only make the test data readable: "02 01 05" gives the three bytes 02, 01 and 05.
QByteArray hex(const char *text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }

// What `openssl` prints for a DER certificate (`arguments` after "x509 -inform DER").
QString openssl(const QByteArray &der, const QStringList &arguments) {
    QProcess tool;
    tool.start("openssl", QStringList{"x509", "-inform", "DER"} + arguments);
    tool.write(der);
    // Closing standard input marks the end of the certificate, so a tool that is still reading
    // does not wait for more.
    tool.closeWriteChannel();
    // A failure is returned as text and not raised here. The caller's check for expected words
    // then fails, and where it uses QVERIFY2 it prints the tool's own message.
    if (!tool.waitForFinished(20000) || tool.exitCode() != 0)
        return "openssl failed: " + QString::fromLocal8Bit(tool.readAllStandardError());
    return QString::fromLatin1(tool.readAllStandardOutput());
}

} // namespace

// The client identity against a Secret Service of the test's own, and its certificate read back
// by the openssl tool.
class TestClientIdentity : public QObject {
    Q_OBJECT
    test::LogCapture systemLog;
    // One store for all tests: nothing empties it between them.
    test::PrivateSecretService secrets;

    QStringList networkLines() const { return systemLog.messages("network"); }

private slots:
    void initTestCase() {
        // start() returns a description of the problem, or an empty string on success. A skip in
        // initTestCase skips the whole class, including the DER tests that need no store.
        if (const QString problem = secrets.start(); !problem.isEmpty())
            QSKIP(qPrintable(problem));
    }

    // Runs before each test and each data row, so log comparisons see only the lines of the
    // current one.
    void init() { systemLog.clear(); }

    void derHelpers_data() {
        QTest::addColumn<QByteArray>("encoded");
        QTest::addColumn<QByteArray>("bytes");
        // Redundant leading zeros are dropped: 00 00 05 becomes the single content byte 05.
        QTest::newRow("integer with leading zeros") << derInteger(hex("00 00 05")) << hex("02 01 05");
        // DER integers are signed. Without the extra zero byte, 80 would read as -128 instead of
        // 128.
        QTest::newRow("integer with its high bit set") << derInteger(hex("80")) << hex("02 02 00 80");
        // No bytes at all count as zero, which still needs one content byte.
        QTest::newRow("empty integer") << derInteger(QByteArray()) << hex("02 01 00");
        // Lengths above 127 need the long form, whose first byte gives the number of length bytes:
        // 200 is 81 C8, and 300 is 82 01 2C (256 + 44). Only the header is compared.
        QTest::newRow("length 200") << derElement(0x04, QByteArray(200, 'a')).left(3) << hex("04 81 C8");
        QTest::newRow("length 300") << derElement(0x04, QByteArray(300, 'a')).left(4) << hex("04 82 01 2C");
        // The content is 7 bytes long: 3 for the integer and 4 for the string, whose one letter
        // takes two bytes in UTF-8.
        QTest::newRow("sequence") << derSequence({derInteger(hex("01")), derUTF8String("é")})
                                  << hex("30 07 02 01 01 0C 02 C3 A9");
        QTest::newRow("set") << derSet({hex("05 00")}) << hex("31 02 05 00");
        const QDateTime noon(QDate(2031, 2, 3), QTime(12, 4, 5), Qt::UTC);
        QTest::newRow("UTCTime") << derUTCTime(noon) << hex("17 0D") + "310203120405Z";
        // UTCTime has a two-digit year, which certificates read as 1950 to 2049. 2031 + 18 is the
        // last year that fits; one year later the tag changes to 18 and the year gets four digits.
        QTest::newRow("2049 stays UTCTime") << derValidityTime(noon.addYears(18)) << hex("17 0D") + "490203120405Z";
        QTest::newRow("2050 is GeneralizedTime")
            << derValidityTime(noon.addYears(19)) << hex("18 0F") + "20500203120405Z";
        // 13:04:05 in a zone 3600 seconds ahead is 12:04:05 UTC, so the time must be converted
        // before it is written.
        QTest::newRow("UTCTime from another zone")
            << derUTCTime(QDateTime(QDate(2031, 2, 3), QTime(13, 4, 5), QTimeZone(3600)))
            << hex("17 0D") + "310203120405Z";
    }
    void derHelpers() {
        QFETCH(QByteArray, encoded);
        QFETCH(QByteArray, bytes);
        // Compared as spaced hex so that a mismatch prints readable bytes.
        QCOMPARE(encoded.toHex(' '), bytes.toHex(' '));
    }

    void derReader_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("error"); // -1: none
        // The second element writes its length 1 in the long form, 81 01. The reader accepts this
        // although the short form would do.
        QTest::newRow("two elements") << hex("02 01 05 04 81 01 AA") << 2 << -1;
        QTest::newRow("no length byte") << hex("02") << 0 << int(ProtoError::truncated);
        QTest::newRow("short content") << hex("04 03 AA") << 0 << int(ProtoError::truncated);
        // The length value is 1 and its content byte is there, so what is refused is the use of
        // five length bytes.
        QTest::newRow("five length bytes") << hex("04 85 00 00 00 00 01 AA") << 0 << int(ProtoError::malformed);
        // 82 announces two length bytes but one follows. This counts as malformed, while a missing
        // length or short content counts as truncated.
        QTest::newRow("missing length bytes") << hex("04 82 01") << 0 << int(ProtoError::malformed);
        // Four length bytes are still allowed. This value would be -1 in a signed 32-bit integer,
        // yet it has to come out as too long for the data.
        QTest::newRow("huge length") << hex("04 84 FF FF FF FF") << 0 << int(ProtoError::truncated);
    }
    void derReader() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, count);
        QFETCH(int, error);
        try {
            QCOMPARE(derElements(bytes).size(), count);
            // Reached only when nothing was thrown, so a row that expects an error cannot pass
            // this way.
            QCOMPARE(error, -1);
        } catch (const ProtoFailure &failure) {
            QCOMPARE(int(failure.kind()), error);
        }
    }

    void theFirstRunCreatesTheIdentity() {
        QCOMPARE(loadClientIdentity().has_value(), false);
        // An empty store is the normal first run, so the load returns nothing and logs nothing.
        QVERIFY(networkLines().isEmpty());
        const ClientIdentity created = createClientIdentity();
        // Creation first deletes leftovers of both kinds and logs the two statuses, even when the
        // store held nothing to delete.
        QCOMPARE(networkLines(),
                 QStringList({"Client certificate: stale items deleted (keys -25300, certificates -25300)",
                              "Client certificate created"}));
        QVERIFY(!created.key.isNull());
        QCOMPARE(created.certificate.publicKey().length(), 2048);

        systemLog.clear();
        const std::optional<ClientIdentity> loaded = loadClientIdentity();
        QVERIFY(loaded);
        QCOMPARE(networkLines(), QStringList{"Client certificate loaded"});
        // The same fingerprint and key show that the load returned the stored pair and did not
        // make another.
        QCOMPARE(certificateFingerprint(loaded->certificate), certificateFingerprint(created.certificate));
        QCOMPARE(loaded->key, created.key);
    }

    void theCertificateReadsBack() {
        const ClientIdentity identity = obtainClientIdentity();
        const QByteArray der = identity.certificate.toDer();
        const QString text = openssl(der, {"-noout", "-text"});
        QVERIFY2(text.contains("Version: 3 (0x2)"), qPrintable(text));
        QVERIFY(text.contains("Issuer: CN = Halvorane Android TV Remote"));
        QVERIFY(text.contains("Subject: CN = Halvorane Android TV Remote"));
        QVERIFY(text.contains("Public-Key: (2048 bit)"));
        QVERIFY(text.contains("Exponent: 65537 (0x10001)"));
        QVERIFY(text.contains("Signature Algorithm: sha256WithRSAEncryption"));
        QVERIFY(!text.contains("X509v3 extensions"));
        // The serial number is the byte 01 followed by eight more, shown as nine groups between
        // colons. The leading 01 keeps the number positive and its length fixed, whatever the
        // other bytes are.
        QVERIFY(identity.certificate.serialNumber().startsWith("01:"));
        QCOMPARE(identity.certificate.serialNumber().split(':').size(), 9);
        const qint64 days = identity.certificate.effectiveDate().daysTo(identity.certificate.expiryDate());
        // The validity runs from one day before creation to 3650 days after it, 3651 days in all.
        QCOMPARE(days, 3651);
        // The start lies 86400 seconds before creation. The two minutes of tolerance cover the
        // time since an earlier test may have stored this identity.
        QVERIFY(qAbs(identity.certificate.effectiveDate().secsTo(QDateTime::currentDateTimeUtc()) - 86400) < 120);

        // Signed with its own key: the tool verifies it against itself.
        QTemporaryDir folder;
        QFile file(folder.filePath("client.pem"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(identity.certificate.toPem());
        // Closing writes out buffered bytes before the tool opens the file.
        file.close();
        QProcess verify;
        // The same file serves as trusted root and as certificate to verify. Without
        // -check_ss_sig, openssl does not check the signature of a self-signed root.
        verify.start("openssl", {"verify", "-CAfile", file.fileName(), "-check_ss_sig", file.fileName()});
        QVERIFY(verify.waitForFinished(20000));
        QCOMPARE(QString::fromLatin1(verify.readAllStandardOutput()).trimmed(), file.fileName() + ": OK");
    }

    void itsPublicKeyNumbers() {
        const ClientIdentity identity = obtainClientIdentity();
        const RSAPublicKeyNumbers parts = rsaPublicKeyNumbers(identity.certificate);
        // 2048 bits are exactly 256 bytes, so the zero byte that DER puts before a set high bit
        // must have been removed.
        QCOMPARE(parts.modulus.size(), 256);
        QVERIFY(parts.modulus[0] != '\0');
        QCOMPARE(parts.exponent, hex("01 00 01"));
        const QString modulus = openssl(identity.certificate.toDer(), {"-noout", "-modulus"});
        QCOMPARE(modulus.trimmed(), "Modulus=" + QString::fromLatin1(parts.modulus.toHex().toUpper()));
    }

    void aCertificateMadeFrom2040OnEndsInGeneralizedTime() {
        const RSAKey key = RSAKey::generate(2048);
        // One day before 1 June 2045 is 31 May. 3650 days after it is 30 May 2055, two days short
        // of ten years because 2048 and 2052 are leap years. The two dates therefore fall on
        // either side of 2050 and use different time types.
        const QByteArray der = clientCertificateDER(key, QDateTime(QDate(2045, 6, 1), QTime(8, 0), Qt::UTC));
        const QString dates = openssl(der, {"-noout", "-dates"});
        QVERIFY2(dates.contains("notBefore=May 31 08:00:00 2045 GMT"), qPrintable(dates));
        QVERIFY2(dates.contains("notAfter=May 30 08:00:00 2055 GMT"), qPrintable(dates));
        QVERIFY(der.contains(hex("18 0F") + "20550530080000Z"));
        QVERIFY(der.contains(hex("17 0D") + "450531080000Z"));
    }

    void aLostKeyMakesANewIdentity() {
        const ClientIdentity before = obtainClientIdentity();
        // Only the key goes; the certificate stays behind without it.
        QCOMPARE(Keychain::shared().remove(clientLabel, "private key"), Keychain::success);
        systemLog.clear();
        QCOMPARE(loadClientIdentity().has_value(), false);
        QCOMPARE(networkLines(), QStringList{"Client certificate has no key (-25300); creating a new one"});
        // The failed load has itself deleted the orphaned certificate.
        QCOMPARE(Keychain::shared().find(clientLabel, "certificate").status, Keychain::itemNotFound);
        const ClientIdentity after = obtainClientIdentity();
        QVERIFY(certificateFingerprint(after.certificate) != certificateFingerprint(before.certificate));
    }

    void anUnreadableCertificateIsLoggedAndReplaced() {
        QCOMPARE(Keychain::shared().add(clientLabel, "certificate", "not a certificate"), Keychain::success);
        QCOMPARE(loadClientIdentity().has_value(), false);
        // The logged status is 0 because the item was found; it is its content that cannot be read
        // as a certificate.
        QCOMPARE(networkLines(), QStringList{"Client certificate lookup failed: 0"});
        QVERIFY(!obtainClientIdentity().certificate.isNull());
    }

    void publicKeyPartsOfOtherKeys() {
        const test::TestCertificate tv = test::TestCertificate::make("tv");
        const RSAPublicKeyNumbers parts = rsaPublicKeyNumbers(tv.certificate);
        QCOMPARE(parts.modulus.size(), 256);
        QCOMPARE(parts.exponent, hex("01 00 01"));
        // A certificate without a key must end in a typed error, not in empty numbers.
        try {
            rsaPublicKeyNumbers(QSslCertificate());
            QFAIL("a null certificate has no public key");
        } catch (const TypedError<AndroidTVError> &error) {
            QCOMPARE(error.message(), errorMessage(AndroidTVError::certificate, "no public key"));
        }
    }
};

QTEST_GUILESS_MAIN(TestClientIdentity)
#include "tst_ClientIdentity.moc"
