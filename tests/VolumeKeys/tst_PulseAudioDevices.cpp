/*
 * Checks how PulseAudio's default sink becomes an output's name, transport, volume control and
 * display names. Part of the tests talk to live servers: one private server serves the whole class
 * and is steered with pactl, while the reconnect tests start and stop another of their own. The
 * devices find their server through PULSE_SERVER, so a test that points it elsewhere sets it back
 * to the shared address at its end. Server changes arrive asynchronously and are therefore
 * awaited. The other tests fill libpulse's info structs by hand and pass them to static functions,
 * with no connection involved.
 */
#include "Platform/PulseAudioDevices.h"
#include "VolumeKeys/AudioOutput.h"
#include "support/LogCapture.h"
#include "support/PrivateSoundServer.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <pulse/introspect.h>
#include <pulse/proplist.h>

using namespace halvorane;

namespace {

// One sink as a row of the transport table. An empty bus or api means that the property is left
// out altogether, not that it is set to an empty text.
struct SinkSetup {
    QString bus;
    QString api;
    QString portName;
    QString portDescription;
    int portType = -1; // no active port
    bool hardware = true;
    QString driver;
};

} // namespace

// Lets a data column hold a SinkSetup. The macro has to stand at global scope, which is why it
// comes after the namespace has closed.
Q_DECLARE_METATYPE(SinkSetup)

class TestPulseAudioDevices : public QObject {
    Q_OBJECT
    test::LogCapture systemLog;
    // Holds the server's socket, state and log. Declared before `server`, so it is destroyed after
    // it and the files outlast the process using them.
    QTemporaryDir dir;
    QProcess server;
    QString address;

    // Answers pactl's exit code, or -1 if it crashed. Each call names the private server, and the
    // output is trimmed so that the index printed by load-module can go straight into
    // unload-module.
    int pactl(const QStringList &arguments, QString *output = nullptr) {
        QProcess process;
        process.start("pactl", QStringList{"--server=" + address} + arguments);
        process.waitForFinished();
        if (output)
            *output = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

private slots:
    void initTestCase() {
        // A skip in initTestCase skips the whole class, including the tests that only fill
        // structs.
        if (QStandardPaths::findExecutable("pulseaudio").isEmpty() || QStandardPaths::findExecutable("pactl").isEmpty())
            QSKIP("needs pulseaudio and pactl");
        // A sound server of this test's own, so switching its default sink disturbs nobody.
        const QString socket = dir.filePath("native");
        address = "unix:" + socket;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Runtime and state files go into the test's own directory, so the default sink set here
        // is not mixed with what the session's server remembers.
        environment.insert("PULSE_RUNTIME_PATH", dir.filePath("runtime"));
        environment.insert("PULSE_STATE_PATH", dir.filePath("state"));
        // Off the session bus, where the session's own server holds the sound server's name.
        environment.remove("DBUS_SESSION_BUS_ADDRESS");
        environment.remove("DISPLAY");
        environment.insert("XDG_RUNTIME_DIR", dir.filePath("runtime"));
        server.setProcessEnvironment(environment);
        server.setStandardOutputFile(QProcess::nullDevice());
        server.setStandardErrorFile(dir.filePath("pulse.log"));
        // Staying in the foreground keeps the server a child that terminate() can reach. "-n"
        // leaves out the default script, so just the modules named here are loaded, and the idle
        // time of -1 stops the server from quitting between tests. Anonymous access spares the
        // clients a cookie.
        server.start("pulseaudio",
                     {"--daemonize=no", "--exit-idle-time=-1", "--disallow-exit", "-n", "--use-pid-file=no",
                      "--load=module-native-protocol-unix socket=" + socket + " auth-anonymous=1",
                      "--load=module-null-sink sink_name=tv_a sink_properties=device.description=Sink-A",
                      "--load=module-null-sink sink_name=tv_b sink_properties=device.description=Sink-B"});
        QVERIFY(server.waitForStarted());
        // waitForStarted() only shows that the process exists; the socket may come later, so pactl
        // asks until the server answers, for up to 10 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(pactl({"info"}) == 0, 10000);
        // The tests rely on tv_a being the default when they begin, so those that switch it also
        // switch back.
        QCOMPARE(pactl({"set-default-sink", "tv_a"}), 0);
        // Set for this process, because the devices made in the tests take the address from the
        // environment, unlike pactl() above.
        qputenv("PULSE_SERVER", address.toUtf8());
    }

    void cleanupTestCase() {
        // If the class was skipped, the server was never started and there is nothing to end.
        if (server.state() != QProcess::NotRunning) {
            server.terminate();
            server.waitForFinished();
        }
    }

    void followsTheDefaultSink() {
        PulseAudioDevices devices;
        AudioOutput output(devices);
        QTRY_COMPARE(output.deviceName(), "Sink-A");
        QCOMPARE(output.transport(), "Virtual");
        QCOMPARE(output.hasVolumeControl(), false);
        QCOMPARE(output.isTVOutput(), false);

        QCOMPARE(pactl({"set-default-sink", "tv_b"}), 0);
        QTRY_COMPARE(output.deviceName(), "Sink-B");
        QVERIFY(systemLog.messages("audio").contains("Audio output: Sink-B transport=Virtual volumeControl=false"));

        QString module;
        // Loaded at run time so that the default sink can be taken away again; `module` receives
        // the index needed for that.
        QCOMPARE(
            pactl({"load-module", "module-null-sink", "sink_name=tv_c", "sink_properties=device.description=Sink-C"},
                  &module),
            0);
        QCOMPARE(pactl({"set-default-sink", "tv_c"}), 0);
        QTRY_COMPARE(output.deviceName(), "Sink-C");
        QCOMPARE(pactl({"unload-module", module}), 0); // the server falls back to another sink
        // Which of the two remaining sinks takes over is the server's choice, so either will do.
        QTRY_VERIFY(output.deviceName() == "Sink-A" || output.deviceName() == "Sink-B");
        QCOMPARE(pactl({"set-default-sink", "tv_a"}), 0);
    }

    void noSoundServer() {
        qputenv("PULSE_SERVER", "unix:" + dir.filePath("absent").toUtf8());
        PulseAudioDevices devices;
        const AudioOutput output(devices);
        // Ready does not mean connected: it also turns true when the server cannot be reached, and
        // the output then shows its placeholders "none" and "?".
        QTRY_VERIFY(devices.isReady());
        QCOMPARE(output.deviceName(), "none");
        QCOMPARE(output.transport(), "?");
        QCOMPARE(output.hasVolumeControl(), false);
        qputenv("PULSE_SERVER", address.toUtf8());
    }

    void readsTheNamesTheSinkTakesFromTheDisplay() {
        QString module;
        // The single quotes hold the property list together and the inner double quotes hold each
        // value, since both values contain spaces.
        QCOMPARE(pactl({"load-module", "module-null-sink", "sink_name=tv_hdmi",
                        "sink_properties='device.description=\"Built-in Audio Digital Stereo (HDMI 2)\" "
                        "device.product.name=\"LG TV SSCR2\"'"},
                       &module),
                 0);
        QCOMPARE(pactl({"set-default-sink", "tv_hdmi"}), 0);
        PulseAudioDevices devices;
        const AudioOutput output(devices);
        QTRY_COMPARE(output.deviceName(), "Built-in Audio Digital Stereo (HDMI 2)");
        // The product name is kept apart from the description, which alone gives the device name.
        QCOMPARE(output.displayNames(), QStringList{"LG TV SSCR2"});
        QCOMPARE(pactl({"set-default-sink", "tv_a"}), 0);
        // tv_a has no product name and no port, so the list must become empty and not keep the old
        // sink's entry.
        QTRY_VERIFY(output.displayNames().isEmpty());
        QCOMPARE(pactl({"unload-module", module}), 0);
    }

    void reconnectsWhenTheServerComesBack() {
        // A server of its own, as stopping the shared one would break the other tests.
        test::PrivateSoundServer sound;
        // start() answers an empty text on success and the reason otherwise.
        if (const QString why = sound.start("restarted", "device.description=Restarted"); !why.isEmpty())
            QFAIL(qPrintable(why));
        qputenv("PULSE_SERVER", sound.address().toUtf8());
        systemLog.clear();
        // A short interval, so that the new connection comes well within the wait below.
        PulseAudioDevices devices(std::chrono::milliseconds(100));
        const AudioOutput output(devices);
        QTRY_COMPARE(output.deviceName(), "Restarted");

        sound.stop();
        QTRY_COMPARE(output.deviceName(), "none");
        QTRY_VERIFY(systemLog.messages("audio").contains("Sound server connection lost: Connection terminated"));
        QVERIFY(output.displayNames().isEmpty());

        QVERIFY(sound.start("restarted", "device.description=Restarted").isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(output.deviceName(), "Restarted", 10000);
        const QStringList lines = systemLog.messages("audio");
        // One line for the outage, however many tries it took, and one for the return.
        QCOMPARE(lines.filter("Sound server").size(), 2);
        // The loss line goes on with its cause, so it is looked up by its beginning. A missing
        // "connected" line would give index -1 and fail the comparison.
        QVERIFY(lines.indexOf("Sound server connected") >
                lines.indexOf(QRegularExpression("^Sound server connection lost")));
        QCOMPARE(lines.last(), "Audio output: Restarted transport=Virtual volumeControl=false");
        qputenv("PULSE_SERVER", address.toUtf8());
    }

    void findsAServerThatStartsLater() {
        test::PrivateSoundServer sound;
        if (const QString why = sound.start("late", "device.description=Late"); !why.isEmpty())
            QFAIL(qPrintable(why));
        // Started and stopped once, so that its address is known while nobody answers there.
        sound.stop();
        qputenv("PULSE_SERVER", sound.address().toUtf8());
        systemLog.clear();
        PulseAudioDevices devices(std::chrono::milliseconds(100));
        const AudioOutput output(devices);
        QTRY_VERIFY(devices.isReady());
        QCOMPARE(output.deviceName(), "none");
        QTRY_COMPARE(systemLog.messages("audio"), QStringList{"Sound server not reachable: Connection refused"});

        QVERIFY(sound.start("late", "device.description=Late").isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(output.deviceName(), "Late", 10000);
        // The whole log since the clear: a single line for all the failed tries. Here the first
        // connection does get a "connected" line, because an unreachable line came before it.
        QCOMPARE(systemLog.messages("audio"),
                 (QStringList{"Sound server not reachable: Connection refused", "Sound server connected",
                              "Audio output: Late transport=Virtual volumeControl=false"}));
        qputenv("PULSE_SERVER", address.toUtf8());
    }

    void transportOfASink_data() {
        QTest::addColumn<SinkSetup>("setup");
        QTest::addColumn<QString>("transport");
        QTest::newRow("HDMI port")
            << SinkSetup{"pci", "alsa", "hdmi-output-0", "HDMI / DisplayPort", PA_DEVICE_PORT_TYPE_HDMI, true, {}}
            << "HDMI";
        // The port type says nothing here, so the port's name has to be enough.
        QTest::newRow("HDMI by port name")
            << SinkSetup{"pci", "alsa", "hdmi-output-1", "Output", PA_DEVICE_PORT_TYPE_UNKNOWN, true, {}} << "HDMI";
        // Type and name both say HDMI; only the description "DisplayPort 2" tells them apart.
        // "HDMI / DisplayPort" in the first row names both and stays HDMI.
        QTest::newRow("DisplayPort")
            << SinkSetup{"pci", "alsa", "hdmi-output-2", "DisplayPort 2", PA_DEVICE_PORT_TYPE_HDMI, true, {}}
            << "DisplayPort";
        QTest::newRow("speakers")
            << SinkSetup{"pci", "alsa", "analog-output-speaker", "Speakers", PA_DEVICE_PORT_TYPE_SPEAKER, true, {}}
            << "Built-in";
        // The bus decides before the port: a headphone port on USB is "USB", and likewise a
        // speaker port on the Bluetooth bus is "Bluetooth".
        QTest::newRow("USB headset")
            << SinkSetup{"usb", "alsa", "analog-output", "Analog", PA_DEVICE_PORT_TYPE_HEADPHONES, true, {}} << "USB";
        QTest::newRow("USB without port") << SinkSetup{"usb", "alsa", {}, {}, -1, true, {}} << "USB";
        QTest::newRow("Bluetooth by bus")
            << SinkSetup{"bluetooth", {}, "speaker-output", {}, PA_DEVICE_PORT_TYPE_SPEAKER, true, {}} << "Bluetooth";
        QTest::newRow("Bluetooth by API") << SinkSetup{{}, "bluez", {}, {}, -1, true, {}} << "Bluetooth";
        QTest::newRow("AirPlay") << SinkSetup{{}, "raop", {}, {}, -1, false, {}} << "AirPlay";
        // Software sinks have no bus or API to go by, so the driver's name separates a null sink
        // from a combined one.
        QTest::newRow("null sink") << SinkSetup{{}, {}, {}, {}, -1, false, "module-null-sink.c"} << "Virtual";
        QTest::newRow("combined sink") << SinkSetup{{}, {}, {}, {}, -1, false, "module-combine-sink.c"} << "Aggregate";
        // The hardware flag alone does not make a sink built-in; with no bus, API or port it stays
        // "other".
        QTest::newRow("unknown hardware") << SinkSetup{{}, {}, {}, {}, -1, true, {}} << "other(0)";
    }

    void transportOfASink() {
        QFETCH(SinkSetup, setup);
        QFETCH(QString, transport);
        pa_proplist *properties = pa_proplist_new();
        if (!setup.bus.isEmpty())
            pa_proplist_sets(properties, PA_PROP_DEVICE_BUS, setup.bus.toUtf8().constData());
        if (!setup.api.isEmpty())
            pa_proplist_sets(properties, PA_PROP_DEVICE_API, setup.api.toUtf8().constData());
        // The structs below hold bare pointers, so these byte arrays must live until transportOf()
        // has read them.
        const QByteArray portName = setup.portName.toUtf8();
        const QByteArray portDescription = setup.portDescription.toUtf8();
        const QByteArray driver = setup.driver.toUtf8();
        pa_sink_port_info port{};
        port.name = portName.constData();
        port.description = portDescription.constData();
        port.type = uint32_t(setup.portType);
        pa_sink_info info{};
        info.name = "sink";
        info.proplist = properties;
        // A port type of -1 stands for no port; its cast to unsigned above does no harm, as the
        // port is then not linked in.
        info.active_port = setup.portType >= 0 ? &port : nullptr;
        info.flags = setup.hardware ? PA_SINK_HARDWARE : pa_sink_flags_t(0);
        info.driver = driver.constData();
        QCOMPARE(AudioOutput::transportName(PulseAudioDevices::transportOf(info)), transport);
        // The info struct only borrows the property list, so it is freed here, after its last use.
        pa_proplist_free(properties);
    }

    void ownVolumeIsTheHardwareVolume() {
        // Zeroed, so it has neither a property list nor an active port, and sinkOf() must cope
        // with both being null.
        pa_sink_info info{};
        info.index = 4;
        info.name = "alsa_output.hdmi";
        info.description = "TV";
        info.flags = pa_sink_flags_t(PA_SINK_HARDWARE | PA_SINK_HW_VOLUME_CTRL);
        const PulseAudioDevices::Sink sink = PulseAudioDevices::sinkOf(info);
        // The id is the server's index plus one: index 4 gives 5.
        QCOMPARE(sink.id, 5u);
        QCOMPARE(sink.description, std::optional<QString>("TV"));
        QVERIFY(sink.hardwareVolume);
        // Being hardware is not enough; without the PA_SINK_HW_VOLUME_CTRL flag the sink has no
        // volume of its own.
        info.flags = PA_SINK_HARDWARE;
        QVERIFY(!PulseAudioDevices::sinkOf(info).hardwareVolume);
    }

    void theDisplaysNamesComeFromTheELDAndThePort() {
        // The card's port holds the monitor's name read from the HDMI ELD.
        pa_proplist *eld = pa_proplist_new();
        pa_proplist_sets(eld, PA_PROP_DEVICE_PRODUCT_NAME, "LG TV SSCR2");
        // `analog` keeps a null property list, the case of a port with nothing read from a
        // display.
        pa_card_port_info analog{}, hdmi{};
        analog.name = "analog-output";
        hdmi.name = "hdmi-output-1";
        hdmi.proplist = eld;
        pa_card_port_info *ports[] = {&analog, &hdmi};
        pa_card_info card{};
        card.n_ports = 2;
        card.ports = ports;
        // The port is found by its exact name. A port without a product name and a name the card
        // does not have both give an empty text.
        QCOMPARE(PulseAudioDevices::monitorNameOf(card, "hdmi-output-1"), "LG TV SSCR2");
        QCOMPARE(PulseAudioDevices::monitorNameOf(card, "analog-output"), "");
        QCOMPARE(PulseAudioDevices::monitorNameOf(card, "hdmi-output-0"), "");
        pa_proplist_free(eld);

        pa_sink_port_info port{};
        port.name = "hdmi-output-1";
        port.description = "HDMI / DisplayPort 2";
        pa_proplist *properties = pa_proplist_new();
        // The same text as the port's description but for the outer blanks. Both are sources of
        // display names, so trimming has to come before the check for repeats.
        pa_proplist_sets(properties, PA_PROP_DEVICE_PRODUCT_NAME, " HDMI / DisplayPort 2 ");
        pa_sink_info info{};
        info.name = "alsa_output.hdmi";
        info.card = 3;
        info.active_port = &port;
        info.proplist = properties;
        const PulseAudioDevices::Sink sink = PulseAudioDevices::sinkOf(info);
        // The card's index is kept as it is, unlike the sink's, which is shifted by one.
        QCOMPARE(sink.card, 3u);
        QCOMPARE(sink.activePort, "hdmi-output-1");
        QCOMPARE(sink.displayNames, QStringList{"HDMI / DisplayPort 2"}); // blanks trimmed, repeats once
        pa_proplist_free(properties);
    }
};

QTEST_GUILESS_MAIN(TestPulseAudioDevices)
#include "tst_PulseAudioDevices.moc"
