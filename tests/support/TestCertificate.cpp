/*
 * Makes a throwaway key and self-signed certificate by running the openssl tool in a temporary
 * folder, and builds server TLS settings from the pair.
 */
#include "support/TestCertificate.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace halvorane::test {

namespace {

// A file that cannot be read gives empty bytes, from which Qt builds a null certificate or key.
QByteArray contents(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TestCertificate TestCertificate::make(const QString &commonName) {
    // The folder and its files vanish on return, so both are read into memory before that.
    QTemporaryDir folder;
    const QString key = folder.filePath(QStringLiteral("key.pem"));
    const QString certificate = folder.filePath(QStringLiteral("certificate.pem"));
    QProcess tool;
    tool.start(QStringLiteral("openssl"), {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out",
                                           certificate, "-days", "2", "-subj", "/CN=" + commonName});
    // `waitForFinished` is also false when openssl could not be started.
    if (!tool.waitForFinished(60000) || tool.exitCode() != 0)
        return TestCertificate();
    return {QSslCertificate(contents(certificate)), QSslKey(contents(key), QSsl::Rsa)};
}

QSslConfiguration TestCertificate::serverConfiguration() const {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(certificate);
    configuration.setPrivateKey(key);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    return configuration;
}

} // namespace halvorane::test
