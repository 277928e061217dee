#pragma once
// An update feed on loopback over HTTPS ("https://localhost:<port>/feed.json"), presenting a
// certificate for "localhost": it answers every request with the body the test sets, or with a
// body announced far larger than any feed.

#include "support/TestCertificate.h"

#include <QByteArray>
#include <QSslServer>
#include <QUrl>

namespace halvorane::test {

class FakeUpdateFeed : public QObject {
    Q_OBJECT
public:
    explicit FakeUpdateFeed(const TestCertificate &identity);

    QUrl url() const;
    // The trust a client needs for this server: its certificate as the only authority.
    static QSslConfiguration clientConfiguration(const TestCertificate &identity);

    QByteArray body;
    int status = 200;
    qint64 announcedLength = -1; // the body's own length unless set
    int requests = 0;

private:
    void answer(QSslSocket *socket);

    QSslServer m_server;
};

} // namespace halvorane::test
