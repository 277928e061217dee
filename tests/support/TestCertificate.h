#pragma once
// Self-signed RSA certificates with their keys for the fake TVs' TLS servers, made by the openssl
// tool (key generation takes a while: make each once per test program).

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>

namespace halvorane::test {

struct TestCertificate {
    QSslCertificate certificate;
    QSslKey key;

    // A new certificate for the common name; null members when the tool failed.
    static TestCertificate make(const QString &commonName);
    // The TLS settings of a server that presents this certificate and asks for no client one.
    QSslConfiguration serverConfiguration() const;
};

} // namespace halvorane::test
