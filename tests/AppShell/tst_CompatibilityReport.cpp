// The compatibility report's text, section by section and whole, on fake services, scans and a
// log file of the test's own.

#include "AppShell/CompatibilityReport.h"
#include "CoreKit/FileLogSink.h"
#include "Platform/AudioDevices.h"
#include "support/Await.h"
#include "support/FakeServices.h"
#include "support/LogCapture.h"
#include "support/TVRecord.h"
#include "support/TVStoreTestAccess.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace halvorane;
using namespace halvorane::test;
using Host = NetworkTVScan::Host;
using Service = BonjourScan::Service;
using Access = TVStoreTestAccess;

namespace {

// The list is taken by value because a coroutine keeps its parameters in its own frame; a
// reference could outlive the list it points to.
QCoro::Task<QList<Host>> answering(QList<Host> hosts) { co_return hosts; }
QCoro::Task<QList<Service>> answeringServices(QList<Service> services) { co_return services; }

Host tvHost() {
    Host host;
    host.address = "192.168.1.20";
    host.server = "Linux/5.4 UPnP/1.0 Samsung";
    host.description = UPnPDeviceDescription{"[TV] Living Room", "Samsung", "QE55", "uuid:1", {}};
    host.isTVLike = true;
    host.dlnaVolume = "reads 12";
    return host;
}

Host unreadableTVHost() {
    Host host;
    host.address = "192.168.1.21";
    // A location without a description is what the report calls "Description unreadable", followed
    // by this URL.
    host.location = QUrl("http://192.168.1.21:1400/desc.xml");
    host.isTVLike = true;
    return host;
}

// isTVLike keeps its default, so this host is listed under the other devices, by address and
// server only.
Host routerHost() {
    Host host;
    host.address = "192.168.1.1";
    host.server = "Router/1.0";
    return host;
}

} // namespace

class TestCompatibilityReport : public QObject {
    Q_OBJECT
    std::unique_ptr<LogCapture> m_log;
    std::unique_ptr<FakeServices> m_services;
    std::unique_ptr<QTemporaryDir> m_logFolder;
    // Declared after its folder, so the file is closed before the folder is removed.
    std::unique_ptr<FileLogSink> m_logFile;
    // Lasts for the whole test class, unlike the log folder, which init() replaces before each
    // test.
    QTemporaryDir m_folder;

    // Stands in for what the report would ask of the network, the machine and the clock, so that
    // its text can be compared word for word. The scans answer with the given lists; a test may
    // replace single fields afterwards.
    CompatibilityReportSources sources(QList<Host> hosts, QList<Service> services) {
        CompatibilityReportSources sources;
        // The list is copied into the function, which can then be called after sources() has
        // returned.
        sources.scanNetwork = [hosts] { return answering(hosts); };
        sources.scanBonjour = [services](std::chrono::milliseconds) { return answeringServices(services); };
        sources.machineModelFile = modelFile("ThinkPad X1\n");
        sources.operatingSystem = "Debian GNU/Linux 12 (bookworm), Linux 6.1.0";
        // m_logFile stays the owner, so the report has to be finished before cleanup() resets it.
        sources.logFile = m_logFile.get();
        // The 42 at the end are milliseconds, which the report pads to three digits:
        // "14:05:09.042".
        sources.now = [] { return QDateTime(QDate(2026, 3, 7), QTime(14, 5, 9, 42)); };
        return sources;
    }
    QString modelFile(const QByteArray &contents) {
        // The name comes from the contents, so different models get files of their own and the
        // same model is simply written again.
        const QString path = m_folder.filePath(QString("model-%1").arg(qHash(contents)));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(contents);
        return path;
    }
    void logErrors(int count, const QString &category = "network") {
        // Numbered from 1, so a test can tell from the text which errors were kept.
        for (int i = 1; i <= count; ++i)
            m_logFile->write(LogLevel::error, category, QString("Failure %1").arg(i));
    }
    // A sound output on the TV's HDMI port, a chosen TV that answers with volume 12.
    void chooseLivingRoomTV() {
        // The number 7 is only the key under which the fake keeps this device; the next line makes
        // the same key the default output.
        m_services->audio.devices[7] = FakeAudioDevices::Device{"LG TV", AudioTransport::hdmi, {}};
        m_services->audio.changeDefault(7);
        TVStore &store = (*m_services)->tvStore();
        // TVRecord's defaults supply the name, maker, model and address that the full report
        // expects for the selected TV.
        store.selectTV(TVRecord());
        // Set directly through the test access, so no real TV has to answer. The status and the
        // volume record are separate: the record is what gives "the volume can be changed".
        Access::setStatus(store, TVStore::Status::reachable(12, false));
        store.recordVolume(TVStore::VolumeRecord::works);
    }

private slots:
    void init() {
        m_log = std::make_unique<LogCapture>();
        // The key tap is refreshed right after this, so that the report names where the volume
        // keys go. Services without that refresh report that the event tap is off, as
        // thisMacLines() expects.
        m_services = std::make_unique<FakeServices>();
        (*m_services)->keyRouter().refreshKeyTap();
        // A new folder for each test, so that errors logged by one test don't show up in the
        // report of the next.
        m_logFolder = std::make_unique<QTemporaryDir>();
        m_logFile = std::make_unique<FileLogSink>(m_logFolder->path(), "app.log", true);
    }
    void cleanup() {
        // The reverse of the order in init(): the log file is closed first and the log capture
        // ends last, so it still hears the services while they are taken down.
        m_logFile.reset();
        m_services.reset();
        m_log.reset();
    }

    void everySectionPresent() {
        chooseLivingRoomTV();
        logErrors(1);
        // Lines are picked by the text "[ERROR]" wherever it stands, so this info line is listed
        // as well. That makes two lines under the recent errors.
        m_logFile->write(LogLevel::info, "ui", "Notice: [ERROR] in a message counts too");
        // The router is given between the two TVs on purpose: the report has to sort the hosts
        // into its two sections and keep the order of the TVs.
        const QString report = await(buildCompatibilityReport(
            m_services->services.get(), sources({tvHost(), routerHost(), unreadableTVHost()},
                                                {{"Living Room", "_airplay._tcp", {{"model", "QE55"}}}})));
        const QString errorPrefix = "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} ";
        QStringList lines = report.split('\n');
        // The log lines carry the time they were written; the rest of the text is fixed.
        QCOMPARE(lines.size(), 37);
        QVERIFY(
            QRegularExpression("^" + errorPrefix + "\\[ERROR\\] \\[network\\] Failure 1$").match(lines[35]).hasMatch());
        QVERIFY(
            QRegularExpression("^" + errorPrefix + "\\[INFO\\] \\[ui\\] Notice: \\[ERROR\\] in a message counts too$")
                .match(lines[36])
                .hasMatch());
        // Drops the two log lines just checked, which leaves the 35 lines whose text is fixed.
        lines = lines.mid(0, 35);
        QCOMPARE(lines.join('\n'), QString("Halvorane compatibility report\n"
                                           "Created: 2026-03-07 14:05:09.042\n"
                                           "\n"
                                           "## This Computer\n"
                                           "App: 1.0 (1), direct, built ?\n"
                                           "Computer: ThinkPad X1, Debian GNU/Linux 12 (bookworm), Linux 6.1.0\n"
                                           "HDMI-CEC: yes\n"
                                           "Sound output: LG TV (HDMI), system volume control: no\n"
                                           "Volume keys go to: TV\n"
                                           "\n"
                                           "## Selected TV\n"
                                           "Living Room — Loopback Electronics LR-1, 192.168.1.20\n"
                                           "Driver: UPnP (DLNA)\n"
                                           "Volume control: the volume can be changed\n"
                                           "\n"
                                           "## TVs on the network\n"
                                           "192.168.1.20 — [TV] Living Room, Samsung QE55\n"
                                           "  Server: Linux/5.4 UPnP/1.0 Samsung\n"
                                           "  Open ports: none\n"
                                           "  Control:\n"
                                           "    Volume over DLNA: reads 12\n"
                                           "\n"
                                           "192.168.1.21\n"
                                           "  Description unreadable: http://192.168.1.21:1400/desc.xml\n"
                                           "  Open ports: none\n"
                                           "  Control:\n"
                                           "    Volume over DLNA: no volume control\n"
                                           "\n"
                                           "## Bonjour (AirPlay, Google Cast, Android TV)\n"
                                           "Living Room: AirPlay (model: QE55)\n"
                                           "\n"
                                           "## Other devices on the network\n"
                                           "192.168.1.1 (server: Router/1.0)\n"
                                           "\n"
                                           "## Recent errors"));
        // The counts follow the sections: two hosts marked as TV-like and the router as the other
        // one.
        QCOMPARE(m_log->messages("ui"), (QStringList{"Compatibility report: started",
                                                     "Compatibility report: done, 2 TV-like and 1 other hosts"}));
    }

    void optionalSectionsAbsent() {
        const QString report = await(buildCompatibilityReport(m_services->services.get(), sources({}, {})));
        // The selected TV, the network TVs and Bonjour keep their headings and say that there is
        // nothing. The other devices and the recent errors are left out with their headings.
        QCOMPARE(report, QString("Halvorane compatibility report\n"
                                 "Created: 2026-03-07 14:05:09.042\n"
                                 "\n"
                                 "## This Computer\n"
                                 "App: 1.0 (1), direct, built ?\n"
                                 "Computer: ThinkPad X1, Debian GNU/Linux 12 (bookworm), Linux 6.1.0\n"
                                 "HDMI-CEC: yes\n"
                                 "Sound output: none (?), system volume control: no\n"
                                 "Volume keys go to: this computer (no TV selected)\n"
                                 "\n"
                                 "## Selected TV\n"
                                 "None. Choose your TV in setup first.\n"
                                 "\n"
                                 "## TVs on the network\n"
                                 "None found.\n"
                                 "\n"
                                 "## Bonjour (AirPlay, Google Cast, Android TV)\n"
                                 "None found."));
        QCOMPARE(m_log->messages("ui").last(), QString("Compatibility report: done, 0 TV-like and 0 other hosts"));
    }

    void theBonjourScanRunsBesideTheNetworkScan() {
        // The Bonjour scan is started first and taken last: the report waits for both.
        QStringList order;
        CompatibilityReportSources both = sources({}, {});
        // Notes the call itself rather than the answer, so the list shows the order in which the
        // scans are started.
        both.scanBonjour = [&order](std::chrono::milliseconds duration) {
            order << QString("bonjour %1 ms").arg(duration.count());
            return answeringServices({{"Den", "_googlecast._tcp", {}}});
        };
        both.scanNetwork = [&order] {
            order << "network";
            return answering({});
        };
        const QString report = await(buildCompatibilityReport(m_services->services.get(), both));
        // Bonjour comes first and is told to listen for 3000 ms. Calling it after the network scan
        // would swap the two entries.
        QCOMPARE(order, (QStringList{"bonjour 3000 ms", "network"}));
        // The service type is turned into a readable name, and a service without a model gets no
        // brackets after it.
        QVERIFY(report.endsWith("## Bonjour (AirPlay, Google Cast, Android TV)\nDen: Google Cast"));
    }

    void thisMacLines_data() {
        QTest::addColumn<std::optional<int>>("cecAdapters");
        QTest::addColumn<QByteArray>("model");
        QTest::addColumn<bool>("hasDate");
        QTest::addColumn<QString>("mac");
        QTest::addColumn<QString>("cec");
        QTest::addColumn<QString>("app");
        // The length has to be given, since a plain C string would end at the zero byte: 3
        // characters, the zero and 4 more make 8. The report has to cut the model at the zero and
        // show "Q35".
        QTest::newRow("no CEC, model with a zero byte")
            << std::optional<int>(0) << QByteArray("Q35\0junk", 8) << true << "Computer: Q35, OS"
            << "HDMI-CEC: no"
            << "App: 1.0 (1), direct, built 2025-01-02 03:04:05.006";
        // A file with nothing but a line break is as good as none, so the model is "?". A count
        // that can't be read gives "unknown", which is neither the "no" of 0 nor the "yes" of 2.
        QTest::newRow("CEC unreadable, empty model file")
            << std::optional<int>() << QByteArray("\n") << false << "Computer: ?, OS"
            << "HDMI-CEC: unknown"
            << "App: 1.0 (1), direct, built ?";
        // The byte 0xff can't occur in UTF-8, so it is shown as the replacement character U+FFFD
        // while the rest of the name is kept.
        QTest::newRow("two adapters, invalid UTF-8 replaced")
            << std::optional<int>(2) << QByteArray("Box\xff") << false << "Computer: Box\uFFFD, OS"
            << "HDMI-CEC: yes"
            << "App: 1.0 (1), direct, built ?";
    }
    void thisMacLines() {
        QFETCH(std::optional<int>, cecAdapters);
        QFETCH(QByteArray, model);
        QFETCH(bool, hasDate);
        QFETCH(QString, mac);
        QFETCH(QString, cec);
        QFETCH(QString, app);
        // Replaces the services made in init(), because the number of adapters is set when they
        // are built.
        m_services = std::make_unique<FakeServices>(cecAdapters);
        // The environment is const for its users, so the date is written through a cast, and
        // before the report lines are made. Rows without a date expect "built ?".
        if (hasDate)
            const_cast<AppEnvironment &>((*m_services)->environment).executableDate =
                QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5, 6));
        CompatibilityReportSources given = sources({}, {});
        given.machineModelFile = modelFile(model);
        given.operatingSystem = "OS";
        const QStringList lines = thisMacReportLines(**m_services, given);
        // The fourth line, on the sound output, isn't compared here; the whole reports cover it.
        QCOMPARE(lines.size(), 5);
        QCOMPARE(lines[0], app);
        QCOMPARE(lines[1], mac);
        QCOMPARE(lines[2], cec);
        QCOMPARE(lines[4], QString("Volume keys go to: this computer (event tap is off)"));
    }

    void machineModelOfAMissingFileIsUnknown() {
        // A file that can't be read gives the same "?" as an empty one, so the report is still
        // made.
        QCOMPARE(macModelIdentifier(m_folder.filePath("no-such-file")), QString("?"));
    }

    void selectedTVLines_data() {
        QTest::addColumn<std::optional<bool>>("managesVolume");
        QTest::addColumn<std::optional<TVStore::VolumeRecord>>("record");
        QTest::addColumn<bool>("unreachable");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QStringList>("after");
        using Record = TVStore::VolumeRecord;
        // With neither a record nor word on whether the device manages the volume, the line tells
        // the user how to get a result.
        QTest::newRow("not tried yet") << std::optional<bool>() << std::optional<Record>() << false << false
                                       << QStringList{"Volume control: not tried yet (change the volume once, then "
                                                      "create the report again)"};
        QTest::newRow("ignored") << std::optional<bool>(true) << std::optional(Record::ignored) << false << false
                                 << QStringList{"Volume control: the TV accepts it but its volume doesn't change"};
        // The three findings don't exclude each other: each adds a line, in the order volume,
        // reachability, refusal.
        QTest::newRow("fails, unreachable and refused")
            << std::optional<bool>() << std::optional(Record::failed) << true << true
            << QStringList{"Volume control: changing the volume fails", "Not reachable: The TV didn't answer.",
                           "Refused: the TV answers but rejects commands"};
        // The record says that changing the volume works, yet the line follows managesVolume:
        // false there outranks the record.
        QTest::newRow("a device that doesn't manage the volume, whatever the record")
            << std::optional<bool>(false) << std::optional(Record::works) << false << false
            << QStringList{"Volume control: this device doesn't control the TV's volume"};
    }
    void selectedTVLines() {
        QFETCH(std::optional<bool>, managesVolume);
        QFETCH(std::optional<TVStore::VolumeRecord>, record);
        QFETCH(bool, unreachable);
        QFETCH(bool, refused);
        QFETCH(QStringList, after);
        TVStore &store = (*m_services)->tvStore();
        store.selectTV(TVRecord(TVDriverKind::sony).maker("Sony").model("KD-55"));
        // Set only when the row has a value, so that an empty one leaves the store as selectTV()
        // left it. The same holds for managesVolume below.
        if (record)
            store.recordVolume(*record);
        if (managesVolume)
            Access::setManagesVolume(store, *managesVolume);
        if (unreachable)
            Access::setStatus(store, TVStore::Status::unreachable("The TV didn't answer."));
        Access::setIsRefused(store, refused);
        // The TV and its driver always make the first two lines here; the row lists only what
        // follows them.
        QCOMPARE(selectedTVReportLines(store),
                 QStringList({"Living Room — Sony KD-55, 192.168.1.20", "Driver: Sony BRAVIA (IP control)"}) + after);
    }

    void recentErrorsAreTheLastTenOldestFirst() {
        // 25 errors and a limit of 10 leave numbers 16 to 25, with the oldest of them first.
        logErrors(25);
        // Written last to show that a line without "[ERROR]" isn't listed and takes none of the
        // ten places.
        m_logFile->write(LogLevel::info, "ui", "Not an error");
        const QStringList lines = recentErrorLines(*m_logFile);
        QCOMPARE(lines.size(), 10);
        QVERIFY(lines.first().endsWith("[ERROR] [network] Failure 16"));
        QVERIFY(lines.last().endsWith("[ERROR] [network] Failure 25"));
    }

    void recentErrorsOfAnUnreadableLog() {
        // Nothing has made this folder, so there is no file to read. The result is a line that
        // says so, not an empty list, which would look like a log without errors.
        FileLogSink off(m_logFolder->filePath("off"), "app.log", false);
        QCOMPARE(recentErrorLines(off), QStringList{"Log unreadable."});
        // Not UTF-8 is unreadable too.
        QFile file(m_logFolder->filePath("bad/app.log"));
        // QFile doesn't create folders, so the path has to exist before the file is opened.
        QVERIFY(QDir().mkpath(m_logFolder->filePath("bad")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 0xC3 begins a two-byte character, but 0x28 can't continue one. The line does hold
        // "[ERROR]", yet the bad bytes make the whole log count as unreadable.
        file.write("2026-01-01 00:00:00.000 [ERROR] [ui] \xC3\x28\n");
        file.close();
        FileLogSink bad(m_logFolder->filePath("bad"), "app.log", false);
        QCOMPARE(recentErrorLines(bad), QStringList{"Log unreadable."});
    }

    void noErrorLinesNoSection() {
        m_logFile->write(LogLevel::info, "ui", "Fine");
        const QString report = await(buildCompatibilityReport(m_services->services.get(), sources({}, {})));
        QVERIFY(!report.contains("## Recent errors"));
        // The report ends with its last section's text, so leaving a section out must not leave
        // its blank line behind.
        QVERIFY(!report.endsWith('\n'));
    }

    void secretsAreRedacted_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("redacted");
        // The value ends before the colon, so the "timed out" after it stays readable, and so does
        // the name parameter before it.
        QTest::newRow("token in a query")
            << "Samsung: connect failed "
               "wss://10.0.0.5:8002/api/v2/channels/samsung.remote.control?name=SGFs&token=12345678: "
               "timed out"
            << "Samsung: connect failed "
               "wss://10.0.0.5:8002/api/v2/channels/samsung.remote.control?name=SGFs&token=<redacted>: "
               "timed out";
        // Only the text between the quotes is replaced, so the line keeps its JSON form and the
        // other field its value.
        QTest::newRow("client key in JSON") << "LG: registered {\"client-key\": \"0f1e2d3c\", \"x\": 1}"
                                            << "LG: registered {\"client-key\": \"<redacted>\", \"x\": 1}";
        // Two secrets in one line are both replaced. The first ends at the comma and the second at
        // the space.
        QTest::newRow("key assigned, any case") << "Sony: clientKey=s3cr3t, PSK=1234 failed"
                                                << "Sony: clientKey=<redacted>, PSK=<redacted> failed";
        // Here a colon and a space stand between the name and the value, where the row above has
        // an equals sign.
        QTest::newRow("pre-shared key header") << "Sony request X-Auth-PSK: 0000 refused"
                                               << "Sony request X-Auth-PSK: <redacted> refused";
        // The word "key" alone doesn't make a secret: no value is assigned to it, and the status
        // number has to stay for the line to be of use.
        QTest::newRow("words about keys stay") << "Hot key registration failed: ⌥⌘M switchToMac status=-9878"
                                               << "Hot key registration failed: ⌥⌘M switchToMac status=-9878";
    }
    void secretsAreRedacted() {
        QFETCH(QString, line);
        QFETCH(QString, redacted);
        // First the function alone, then the same line through the log file, since the report must
        // not show a secret that the function would have removed.
        QCOMPARE(redactedLogLine(line), redacted);
        // As the report reads them from the log.
        m_logFile->write(LogLevel::error, "network", line);
        QVERIFY(recentErrorLines(*m_logFile).last().endsWith("[ERROR] [network] " + redacted));
    }
};

QTEST_GUILESS_MAIN(TestCompatibilityReport)
#include "tst_CompatibilityReport.moc"
