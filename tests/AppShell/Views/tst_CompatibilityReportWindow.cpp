// The report window on fake services and scans: the first showing builds a report, later ones
// keep it, the buttons follow the model, and the window is kept as a picture in both appearances.

#include "AppShell/Views/Kit/TVButtonStyle.h"
#include "AppShell/Views/Support/CompatibilityReportWindow.h"
#include "CoreKit/FileLogSink.h"
#include "Platform/Workspace.h"
#include "support/Artefacts.h"
#include "support/FakeServices.h"
#include "support/LogCapture.h"
#include "support/RecordingWorkspace.h"
#include "support/TVRecord.h"

#include <QCoroSignal>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

using namespace halvorane;
using namespace halvorane::test;
using Host = NetworkTVScan::Host;

namespace {

// Holds a scan half-way, so that a test can look at the window while a report is being created. It
// is a QObject because the coroutine waits on its signal.
class Gate : public QObject {
    Q_OBJECT
public:
    bool isOpen = true;
    int scans = 0;
    void open() {
        // Set before the signal, so a scan that starts from now on passes without waiting.
        isOpen = true;
        emit opened();
    }
signals:
    void opened();
};

// The gate must outlive the scan, which keeps the bare pointer across its wait; here it is a
// member of the test object, while the controllers are locals of the tests.
QCoro::Task<QList<Host>> gatedScan(Gate *gate) {
    // Counted before the wait, so a scan that is still held already shows in the count.
    ++gate->scans;
    if (!gate->isOpen)
        co_await qCoro(gate, &Gate::opened);
    // Two unlike hosts: one marked as a TV with a description, open ports and a volume reading,
    // and one with nothing but an address and a server text.
    Host tv;
    tv.address = "192.168.1.20";
    tv.description = UPnPDeviceDescription{"[TV] Living Room", "Samsung", "QE55", "uuid:1", {}};
    tv.isTVLike = true;
    tv.openPorts = {8001, 8002, 9197};
    tv.dlnaVolume = "reads 12";
    Host other;
    other.address = "192.168.1.1";
    other.server = "Router/1.0";
    co_return QList<Host>{tv, other};
}

// Finishes without waiting, so of the two scans only the network scan can hold a report back.
QCoro::Task<QList<BonjourScan::Service>> oneService() {
    co_return QList<BonjourScan::Service>{{"Living Room", "_airplay._tcp", {{"model", "QE55"}}}};
}

} // namespace

class TestCompatibilityReportWindow : public QObject {
    Q_OBJECT
    LogCapture m_log;
    RecordingWorkspace m_workspace;
    // Declared before the log file, so the sink is destroyed first and the folder is removed after
    // it.
    QTemporaryDir m_logFolder;
    std::unique_ptr<FileLogSink> m_logFile;
    std::unique_ptr<FakeServices> m_services;
    Gate m_gate;

    // The sources keep a bare pointer to the log file and the controller is given the services
    // themselves, so it must be gone before init() replaces either. Each test therefore keeps it
    // in a local variable.
    std::unique_ptr<CompatibilityReportWindowController> makeWindow() {
        CompatibilityReportSources sources;
        sources.scanNetwork = [this] { return gatedScan(&m_gate); };
        sources.scanBonjour = [](std::chrono::milliseconds) { return oneService(); };
        sources.logFile = m_logFile.get();
        // A path that does not exist, with a fixed system text below, keeps the report independent
        // of the machine running the test.
        sources.machineModelFile = "/nonexistent";
        sources.operatingSystem = "Debian GNU/Linux 12 (bookworm), Linux 6.1.0";
        return std::make_unique<CompatibilityReportWindowController>(**m_services, sources);
    }
    QList<TVButton *> needingAReport(CompatibilityReportView *view) {
        return {view->copyButton(), view->whatsAppButton(), view->emailButton()};
    }

private slots:
    void initTestCase() { Workspace::setShared(&m_workspace); }
    void cleanupTestCase() { Workspace::setShared(nullptr); }
    // Runs before each test. The new sink and services are built before the assignment destroys
    // the old ones, so for a moment two sinks exist for the same path. The gate is a plain member
    // and has to be reset by hand.
    void init() {
        m_logFile = std::make_unique<FileLogSink>(m_logFolder.path(), "app.log", true);
        m_logFile->write(LogLevel::error, "network", "TV choose failed: host=192.168.1.30: The TV didn't answer.");
        m_services = std::make_unique<FakeServices>();
        (*m_services)->tvStore().selectTV(TVRecord());
        m_gate.isOpen = true;
        m_gate.scans = 0;
    }

    void theWindowItself() {
        auto controller = makeWindow();
        QWidget *window = controller->window();
        QCOMPARE(window->windowTitle(), QString("Compatibility Report"));
        QCOMPARE(window->minimumSize(), QSize(620, 320));
        QCOMPARE(window->size(), QSize(640, 560));
        QVERIFY(window->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
        // Without this attribute a close only hides the window, which lets the next test show the
        // same one again.
        QVERIFY(!window->testAttribute(Qt::WA_DeleteOnClose));
    }

    void theFirstShowingBuildsAReportAndLaterOnesKeepIt() {
        auto controller = makeWindow();
        CompatibilityReportView *view = controller->view();
        // Shut before the window is shown: the first report then stops in its scan, and the
        // progress state can be checked and pictured without a race.
        m_gate.isOpen = false;
        controller->window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(controller->window()));
        QCOMPARE(m_gate.scans, 1);
        QVERIFY(view->showsProgress());
        QVERIFY(!view->createAgainButton()->isEnabled());
        for (TVButton *button : needingAReport(view))
            QVERIFY(!button->isEnabled());
        QVERIFY(saveInBothAppearances(controller->window(), "report-window-creating"));

        m_gate.open();
        // Opening the gate resumes the scan, but the rest of the report may need more turns of the
        // event loop, so its end is polled.
        QTRY_VERIFY(!controller->model().isCreating());
        QVERIFY(!view->showsProgress());
        QVERIFY(view->shownText().startsWith("Halvorane compatibility report\n"));
        QVERIFY(view->shownText().contains("## Recent errors\n"));
        QVERIFY(view->createAgainButton()->isEnabled());
        for (TVButton *button : needingAReport(view))
            QVERIFY(button->isEnabled());
        // A report longer than the area scrolls.
        QTRY_VERIFY(controller->view()->findChild<QPlainTextEdit *>()->verticalScrollBar()->isVisible());
        QVERIFY(saveInBothAppearances(controller->window(), "report-window"));

        // Closing only hides the window; opening it again shows the same report and builds nothing.
        const QString shown = view->shownText();
        controller->window()->close();
        QVERIFY(!controller->window()->isVisible());
        controller->window()->show();
        QCOMPARE(m_gate.scans, 1);
        QCOMPARE(view->shownText(), shown);

        // "Create Again" builds anew; the old report waits behind the spinner meanwhile.
        m_gate.isOpen = false;
        view->createAgainButton()->click();
        // Read straight after the click: the scan starts within the click itself, with no turn of
        // the event loop between.
        QCOMPARE(m_gate.scans, 2);
        QVERIFY(view->showsProgress());
        // The model keeps the old text until the new one is ready.
        QCOMPARE(controller->model().text(), std::optional(shown));
        view->createAgainButton()->click(); // disabled: ignored
        QCOMPARE(m_gate.scans, 2);
        m_gate.open();
        // Waiting for the end also means that no scan is still held at the gate when the
        // controller is destroyed.
        QTRY_VERIFY(!view->showsProgress());
    }

    void theButtonsHandTheReportOn() {
        auto controller = makeWindow();
        controller->window()->show();
        // Nothing can be handed on before the first report exists, as the buttons are disabled
        // until then.
        QTRY_VERIFY(controller->model().text());
        const QString report = *controller->model().text();
        controller->view()->copyButton()->click();
        QCOMPARE(m_workspace.copied.last(), report);
        controller->view()->emailButton()->click();
        // Only the scheme is compared. The WhatsApp button is clicked after this, so last() is a
        // different address each time.
        QCOMPARE(m_workspace.opened().last().scheme(), QString("mailto"));
        controller->view()->whatsAppButton()->click();
        QCOMPARE(m_workspace.opened().last().scheme(), QString("whatsapp"));
        QVERIFY(m_log.messages("ui").contains("Compatibility report: sent to the WhatsApp app"));
    }
};

QTEST_MAIN(TestCompatibilityReportWindow)
#include "tst_CompatibilityReportWindow.moc"
