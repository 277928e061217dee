// sway's IPC against a headless sway of the test's own (a command that succeeds, one that fails with
// sway's own error text, the tree), and against a fake server on a socket of the test's for replies
// a compositor should not send: wrong magic, a huge length, a truncated reply, none at all, JSON
// that does not parse. Every request ends within its time-out.

#include "Platform/SwayIPC.h"
#include "support/WaylandCompositor.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>
#include <QtTest>

using namespace halvorane;
using namespace halvorane::test;

namespace {

// An i3-ipc header: the magic, then the payload's length and the message type in native order.
QByteArray header(const QByteArray &magic, quint32 length, quint32 type) {
    QByteArray bytes = magic;
    bytes.append(reinterpret_cast<const char *>(&length), sizeof length);
    bytes.append(reinterpret_cast<const char *>(&type), sizeof type);
    return bytes;
}

// What a command line came to: its error, or "done".
QString outcome(const std::optional<QString> &error) { return error.value_or(QStringLiteral("done")); }

QByteArray reply(const QByteArray &json) { return header("i3-ipc", quint32(json.size()), SwayIPC::runCommand) + json; }

// Answers one request with `answer`; then closes the connection, or with `holdOpen` keeps it open
// until the client goes.
class FakeSwayServer {
public:
    FakeSwayServer(QByteArray answer, bool holdOpen) {
        m_path = m_dir.filePath("sway-ipc.sock");
        m_thread.reset(QThread::create([this, answer = std::move(answer), holdOpen] {
            QLocalServer server;
            server.listen(m_path);
            m_listening.release();
            if (!server.waitForNewConnection(10000))
                return;
            QLocalSocket *client = server.nextPendingConnection();
            client->waitForReadyRead(5000);
            client->readAll();
            client->write(answer);
            client->waitForBytesWritten(5000);
            if (holdOpen)
                client->waitForDisconnected(10000);
            client->disconnectFromServer();
        }));
        m_thread->start();
        m_listening.acquire();
    }
    ~FakeSwayServer() { m_thread->wait(); }
    const QString &path() const { return m_path; }

private:
    QTemporaryDir m_dir;
    QString m_path;
    QSemaphore m_listening;
    std::unique_ptr<QThread> m_thread;
};

} // namespace

class TestSwayIPC : public QObject {
    Q_OBJECT
    WaylandCompositor m_sway;

private slots:
    void initTestCase() {
        const QString why = m_sway.start();
        QVERIFY2(why.isEmpty(), qPrintable(why)); // sway must run wherever the tests run
    }
    void init() { qputenv("SWAYSOCK", m_sway.swaySocket().toUtf8()); }

    void aCommandThatSucceeds() {
        QCOMPARE(outcome(SwayIPC::run("workspace number 3")), "done");
        const SwayIPC::Reply workspaces = SwayIPC::request(1 /* get_workspaces */, {});
        QVERIFY2(workspaces.document, qPrintable(workspaces.error));
        QCOMPARE(workspaces.document->array().first().toObject().value("num").toInt(), 3);
    }

    // The first failing command of a line answers sway's own text; those before it were done.
    void aCommandThatFailsAnswersSwaysError() {
        QCOMPARE(outcome(SwayIPC::run("workspace number 4; frobnicate now")), "Unknown/invalid command 'frobnicate'");
        const SwayIPC::Reply workspaces = SwayIPC::request(1 /* get_workspaces */, {});
        QVERIFY2(workspaces.document, qPrintable(workspaces.error));
        QStringList focused;
        for (const QJsonValue &workspace : workspaces.document->array())
            if (workspace.toObject().value("focused").toBool())
                focused.append(workspace.toObject().value("name").toString());
        QCOMPARE(focused, QStringList{"4"});
    }

    void theTree() {
        const SwayIPC::Reply tree = SwayIPC::request(SwayIPC::getTree, {});
        QVERIFY2(tree.document, qPrintable(tree.error));
        QCOMPARE(tree.document->object().value("type").toString(), "root");
        QStringList outputs;
        for (const QJsonValue &node : tree.document->object().value("nodes").toArray())
            outputs.append(node.toObject().value("name").toString());
        QVERIFY2(outputs.contains("HEADLESS-1"), qPrintable(outputs.join(", ")));
        QCOMPARE(SwayIPC::request(SwayIPC::getOutputs, {}).document->array().size(), 1);
    }

    void withoutSway_data() {
        QTest::addColumn<QByteArray>("socket");
        QTest::addColumn<QString>("error");
        QTest::newRow("SWAYSOCK unset") << QByteArray() << "sway IPC: SWAYSOCK is not set";
        QTest::newRow("no such socket") << QByteArray("/nonexistent/sway-ipc.sock")
                                        << "sway IPC: QLocalSocket::connectToServer: Invalid name";
    }
    void withoutSway() {
        QFETCH(QByteArray, socket);
        QFETCH(QString, error);
        qputenv("SWAYSOCK", socket);
        const SwayIPC::Reply reply = SwayIPC::request(SwayIPC::getTree, {});
        QVERIFY(!reply.document);
        QCOMPARE(reply.error, error);
        QCOMPARE(outcome(SwayIPC::run("output * dpms on")), error);
    }

    void hostileReplies_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("holdOpen");
        QTest::addColumn<QString>("error");
        QTest::newRow("wrong magic") << header("i3-ipX", 2, 0) + "[]" << false << "sway IPC: malformed reply";
        QTest::newRow("huge length") << header("i3-ipc", 0xfffffff0u, 0) << true << "sway IPC: reply too long";
        QTest::newRow("just above the limit")
            << header("i3-ipc", SwayIPC::maximumReplyLength + 1, 0) << true << "sway IPC: reply too long";
        QTest::newRow("truncated header")
            << QByteArray("i3-ipc\x02") << false << "sway IPC: QLocalSocket: Remote closed";
        QTest::newRow("truncated body") << header("i3-ipc", 100, 0) + "[{\"success\"" << false
                                        << "sway IPC: QLocalSocket: Remote closed";
        QTest::newRow("no answer") << QByteArray() << true << "sway IPC: no answer in time";
        QTest::newRow("body that never ends")
            << header("i3-ipc", 1000, 0) + "[" << true << "sway IPC: no answer in time";
        QTest::newRow("malformed JSON") << reply("[{\"success\": tru") << false << "sway IPC: illegal value";
        QTest::newRow("not a list of results") << reply("{\"success\": true}") << false << "sway IPC: malformed reply";
        QTest::newRow("a failure without its text")
            << reply("[{\"success\": false}]") << false << "sway IPC: command failed";
    }
    void hostileReplies() {
        QFETCH(QByteArray, answer);
        QFETCH(bool, holdOpen);
        QFETCH(QString, error);
        FakeSwayServer server(answer, holdOpen);
        qputenv("SWAYSOCK", server.path().toUtf8());
        QCOMPARE(outcome(SwayIPC::run("output * dpms off", std::chrono::milliseconds(300))), error);
    }
};

QTEST_GUILESS_MAIN(TestSwayIPC)
#include "tst_SwayIPC.moc"
