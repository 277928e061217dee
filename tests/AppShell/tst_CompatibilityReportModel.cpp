// The report window's model and its hand-offs, on fake services, scans and desktop: one report at
// a time, the copy, and the addresses handed to mail and WhatsApp with their fallbacks.

#include "AppShell/CompatibilityReportModel.h"
#include "CoreKit/FileLogSink.h"
#include "Platform/Workspace.h"
#include "support/Await.h"
#include "support/FakeServices.h"
#include "support/LogCapture.h"
#include "support/RecordingNotices.h"
#include "support/RecordingWorkspace.h"

#include <QCoroSignal>
#include <QTemporaryDir>
#include <QtTest>

using namespace halvorane;
using namespace halvorane::test;

namespace {

// Holds the network scan until the test opens it.
class Gate : public QObject {
    Q_OBJECT
public:
    // heldScan() reads this before it waits, so a scan begun after open() doesn't wait for a
    // signal that has already gone by. Setting it back to false makes the next scan wait again.
    bool isOpen = false;
    int scans = 0;
    // The flag is set before the signal goes out, so whatever the signal resumes already sees an
    // open gate.
    void open() {
        isOpen = true;
        emit opened();
    }
signals:
    void opened();
};

// A QCoro task runs at once up to its first wait, so the scan is counted before the caller gets
// the task back. The gate is held by pointer and must outlive the task.
QCoro::Task<QList<NetworkTVScan::Host>> heldScan(Gate *gate) {
    ++gate->scans;
    if (!gate->isOpen)
        co_await qCoro(gate, &Gate::opened);
    co_return QList<NetworkTVScan::Host>{};
}

// Finishes without waiting, which leaves the network scan as the one thing that holds a report up.
QCoro::Task<QList<BonjourScan::Service>> noServices() { co_return QList<BonjourScan::Service>{}; }

const QString report = "Halvorane compatibility report\nCreated: now\n\n## This Computer";

} // namespace

// Model and hand-offs reach the desktop through the shared Workspace, so each test runs with a
// recording one installed there. Tests that need a desktop that refuses install their own over it.
class TestCompatibilityReportModel : public QObject {
    Q_OBJECT
    std::unique_ptr<LogCapture> m_log;
    std::unique_ptr<RecordingWorkspace> m_workspace;
    RecordingNotices m_notices;

private slots:
    void init() {
        m_log = std::make_unique<LogCapture>();
        m_workspace = std::make_unique<RecordingWorkspace>();
        Workspace::setShared(m_workspace.get());
        // The notices object lives as long as the class, and its count of openings would otherwise
        // carry over into the next test.
        m_notices = {};
    }
    // The shared pointer is cleared before its workspace is destroyed. This also drops the pointer
    // to the local workspace that the hand-off tests install.
    void cleanup() {
        Workspace::setShared(nullptr);
        m_workspace.reset();
        m_log.reset();
    }

    void oneReportAtATime() {
        FakeServices services;
        QTemporaryDir logFolder;
        FileLogSink logFile(logFolder.path(), "app.log", true);
        // Declared before the model and the tasks, so it is destroyed after them; the scan keeps
        // only a reference to it.
        Gate gate;
        CompatibilityReportSources sources;
        sources.scanNetwork = [&gate] { return heldScan(&gate); };
        sources.scanBonjour = [](std::chrono::milliseconds) { return noServices(); };
        sources.logFile = &logFile;
        CompatibilityReportModel model(*services, m_notices, sources);
        QSignalSpy creating(&model, &CompatibilityReportModel::isCreatingChanged);
        QCOMPARE(model.text(), std::nullopt);

        // Runs as far as the closed gate, so the model is already creating when the call returns,
        // with no turn of the event loop.
        QCoro::Task<> first = model.createReport();
        QVERIFY(model.isCreating());
        QVERIFY(!first.isReady());
        // A second request while one is being built ends at once and builds nothing.
        QCoro::Task<> second = model.createReport();
        QVERIFY(second.isReady());
        QCOMPARE(gate.scans, 1);
        // There is no text yet, so a copy during the first build leaves the clipboard alone.
        model.copyReport();
        QVERIFY(m_workspace->copied.isEmpty());

        gate.open();
        await(std::move(first));
        QVERIFY(!model.isCreating());
        // One change to true and one back to false. The refused second request adds none.
        QCOMPARE(creating.count(), 2);
        QVERIFY(model.text()->startsWith("Halvorane compatibility report\nCreated: "));

        model.copyReport();
        QCOMPARE(m_workspace->copied, QStringList{*model.text()});
        QVERIFY(m_log->messages("ui").contains("Compatibility report copied"));

        // A new build keeps the old text until it is done.
        const QString old = *model.text();
        // Without closing the gate again, the build could finish before the old text is compared.
        gate.isOpen = false;
        QCoro::Task<> again = model.createReport();
        QCOMPARE(model.text(), std::optional(old));
        gate.open();
        await(std::move(again));
        QCOMPARE(gate.scans, 2);
    }

    void percentEncoding_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("encoded");
        QTest::newRow("letters and digits stay") << "abcXYZ019"
                                                 << "abcXYZ019";
        // The percent sign is encoded too, as %25, so text that is already encoded would be
        // encoded a second time.
        QTest::newRow("spaces and punctuation") << "a b:c/d?e&f=g#h\"i'j%"
                                                << "a%20b%3Ac%2Fd%3Fe%26f%3Dg%23h%22i%27j%25";
        // The dash is the three UTF-8 bytes E2 80 94 and becomes %E2%80%94, while the letter ü is
        // kept as it is.
        QTest::newRow("Unicode letters stay, the rest as UTF-8") << "Bräuhaus — ü ✓"
                                                                 << "Bräuhaus%20%E2%80%94%20ü%20%E2%9C%93";
        // Two code points, a letter and its accent. Encoding the mark alone would part it from its
        // letter.
        QTest::newRow("a combining mark stays") << "e\u0301"
                                                << "e\u0301";
        // Line ends are encoded as they come: a lone line feed gives %0A and gains no carriage
        // return here.
        QTest::newRow("line ends") << "a\nb\r\n"
                                   << "a%0Ab%0D%0A";
    }
    void percentEncoding() {
        QFETCH(QString, text);
        QFETCH(QString, encoded);
        QCOMPARE(percentEncodedForReport(text), encoded);
    }

    void mailAddress() {
        // The body puts a prompt and an empty line before the report, and each single line feed of
        // the text becomes %0D%0A.
        const std::optional<QUrl> url = reportMailURL("Line 1\nLine 2 — ü", "Halvorane");
        QVERIFY(url);
        // Handed over fully encoded (the letter too): one argument for the desktop's opener.
        QCOMPARE(url->toEncoded(),
                 "mailto:" + supportEmailAddress().toUtf8() +
                     "?subject=Halvorane%20compatibility%20report"
                     "&body=TV%20brand%20and%20model%3A%20%0D%0A%0D%0ALine%201%0D%0ALine%202%20%E2%80%94%20%C3%BC");
    }

    // Unlike the mail body, the message keeps a line feed as a plain %0A.
    void whatsAppAddress() {
        const std::optional<QUrl> url = whatsAppSendURL("A\nB C");
        QVERIFY(url);
        QCOMPARE(url->toEncoded(), QByteArray("whatsapp://send?text=A%0AB%20C"));
    }

    void emailHandOff_data() {
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QStringList>("notices");
        QTest::addColumn<bool>("composedLine");
        QTest::newRow("the desktop composes it") << true << QStringList{} << true;
        QTest::newRow("no mail program") << false << QStringList{"The email couldn't be opened"} << false;
    }
    void emailHandOff() {
        QFETCH(bool, opens);
        QFETCH(QStringList, notices);
        QFETCH(bool, composedLine);
        RecordingWorkspace workspace(opens);
        Workspace::setShared(&workspace);
        emailCompatibilityReport(report, "Halvorane", m_notices);
        QCOMPARE(m_notices.otherProgramOpenings, 1);
        // The workspace records attempts, so the address is listed even in the row where the
        // desktop refuses it.
        QCOMPARE(workspace.opened().size(), 1);
        QCOMPARE(workspace.opened().first().scheme(), QString("mailto"));
        QCOMPARE(m_notices.titles(), notices);
        if (!notices.isEmpty())
            QCOMPARE(m_notices.shown.first().message,
                     "Use Copy to take the report and send it to " + supportEmailAddress() + ".");
        QCOMPARE(m_log->messages("ui").contains("Compatibility report: email composed"), composedLine);
        // A failed email doesn't copy the report by itself; the notice points to Copy instead.
        QVERIFY(workspace.copied.isEmpty());
    }

    void whatsAppHandOff_data() {
        QTest::addColumn<bool>("hasApp");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QStringList>("opened");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("copied");
        const QString app = "whatsapp://send?text=" + percentEncodedForReport(report);
        const QString web = whatsAppWebAddress();
        QTest::newRow("the WhatsApp program takes it")
            << true << true << QStringList{app} << QStringList{"Compatibility report: sent to the WhatsApp app"}
            << false;
        QTest::newRow("no program for the scheme: copied, the web client opened")
            << false << true << QStringList{web} << QStringList{"Compatibility report: copied, WhatsApp Web opened"}
            << true;
        // The refusal applies to both addresses, so the web client isn't opened either and no line
        // is logged. The report is still copied and the notice still shown.
        QTest::newRow("the program refuses it: the same fallback")
            << true << false << QStringList{app, web} << QStringList{} << true;
    }
    void whatsAppHandOff() {
        QFETCH(bool, hasApp);
        QFETCH(bool, opens);
        QFETCH(QStringList, opened);
        QFETCH(QStringList, lines);
        QFETCH(bool, copied);
        RecordingWorkspace workspace(opens);
        // With no program for the scheme, its address isn't even tried: the web address is the
        // only one recorded.
        if (!hasApp)
            workspace.unhandledSchemes << "whatsapp";
        Workspace::setShared(&workspace);
        sendReportToWhatsApp(report, m_notices);
        // Counted once for each hand-off, even when the fallback tries a second address.
        QCOMPARE(m_notices.otherProgramOpenings, 1);
        QStringList addresses;
        for (const QUrl &url : workspace.opened())
            addresses << url.toEncoded();
        QCOMPARE(addresses, opened);
        // The web client's line only when the desktop took its address.
        QCOMPARE(m_log->messages("ui"), lines);
        QCOMPARE(workspace.copied, copied ? QStringList{report} : QStringList{});
        QCOMPARE(m_notices.titles(), copied ? QStringList{"The report is copied"} : QStringList{});
        if (copied)
            QCOMPARE(m_notices.shown.first().message,
                     QString("Choose a chat in WhatsApp Web, paste the report with Ctrl+V and send it."));
    }

    // No report was ever created, so each hand-off must end before it announces another program or
    // touches the desktop.
    void handOffsNeedAReport() {
        FakeServices services;
        CompatibilityReportModel model(*services, m_notices);
        model.copyReport();
        model.emailReport();
        model.sendReportToWhatsApp();
        QVERIFY(m_workspace->opened().isEmpty());
        QVERIFY(m_workspace->copied.isEmpty());
        QCOMPARE(m_notices.otherProgramOpenings, 0);
    }
};

QTEST_GUILESS_MAIN(TestCompatibilityReportModel)
#include "tst_CompatibilityReportModel.moc"
