#include "TVKit/LGWebOS/LGWebOSSession.h"
#include "TVKit/TVIdentity.h"
#include "support/TVRecord.h"

#include <QtTest>

Q_DECLARE_METATYPE(std::optional<QString>)

using namespace halvorane;

class TestLGWebOSSession : public QObject {
    Q_OBJECT

private slots:
    void pinnedTVsNeverFallBackToThePlainPort_data() {
        QTest::addColumn<std::optional<QString>>("pin");
        QTest::addColumn<QList<int>>("ports");
        QTest::newRow("paired on the secure port") << std::optional<QString>("sha256:cd") << QList<int>{3001};
        QTest::newRow("paired on the plain port") << std::optional<QString>() << QList<int>{3001, 3000};
    }
    void pinnedTVsNeverFallBackToThePlainPort() {
        QFETCH(std::optional<QString>, pin);
        QFETCH(QList<int>, ports);
        QCOMPARE(LGWebOSSession("10.0.0.5", pin, QString("lg:10.0.0.5")).connectPorts(), ports);
        const TVIdentity record = test::TVRecord(TVDriverKind::lgWebOS)
                                      .udn(pin.value_or("lg:10.0.0.5"))
                                      .host("10.0.0.5")
                                      .pinnedCertificate(pin);
        QCOMPARE(LGWebOSSession::shared(record)->connectPorts(), ports);
    }
};

QTEST_GUILESS_MAIN(TestLGWebOSSession)
#include "tst_LGWebOSSession.moc"
