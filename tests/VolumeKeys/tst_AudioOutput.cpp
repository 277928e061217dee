/*
 * These tests check AudioOutput, which watches the default audio device through an AudioDevices
 * object, here a FakeAudioDevices filled by hand. The watcher reads the device when it is built
 * and again on each change notice, then updates its properties, signals real changes and logs a
 * line. So the fake has to be set up before the watcher, and spies attached after it do not see
 * the first read. Other tests cover missing devices, sound server events, a failed listener and
 * notices that arrive after the watcher is destroyed.
 */
#include "VolumeKeys/AudioOutput.h"
#include "support/FakeAudioDevices.h"
#include "support/LogCapture.h"

#include <QSignalSpy>
#include <QtTest>

using namespace halvorane;
using Device = test::FakeAudioDevices::Device;
using Volume = std::map<int, std::optional<bool>>;

// Allows a whole Device as a column of test data; the macro has to stay at global scope.
Q_DECLARE_METATYPE(Device)

class TestAudioOutput : public QObject {
    Q_OBJECT
    test::LogCapture log;

private slots:
    // The capture is shared by the test functions, and several compare the complete list of lines,
    // so it starts empty each time.
    void init() { log.clear(); }

    // A device lists its name, its transport and a map from channel to whether the volume can be
    // set. Channel 0 is the main control; an empty optional stands for a query that fails.
    void readsTheDefaultDevice_data() {
        QTest::addColumn<Device>("device");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("transport");
        QTest::addColumn<bool>("volumeControl");
        QTest::addColumn<bool>("tvOutput");
        using namespace AudioTransport;
        // HDMI without a settable volume counts as a TV output. The next row shows the same for
        // DisplayPort, where channel 0 exists but is read-only.
        QTest::newRow("TV over HDMI") << Device{"LG TV", hdmi, {}} << "LG TV"
                                      << "HDMI" << false << true;
        QTest::newRow("DisplayPort monitor") << Device{"Monitor", displayPort, {{0, false}}} << "Monitor"
                                             << "DisplayPort" << false << true;
        QTest::newRow("own speakers") << Device{"Speakers", builtIn, {{0, true}}} << "Speakers"
                                      << "Built-in" << true << false;
        QTest::newRow("Bluetooth LE") << Device{"Buds", bluetoothLE, {}} << "Buds"
                                      << "Bluetooth" << false << false;
        // Channel 1 stands in when there is no main control. The next row shows that channel 2
        // does not.
        QTest::newRow("channel 1 only") << Device{"USB DAC", usb, {{1, true}}} << "USB DAC"
                                        << "USB" << true << false;
        QTest::newRow("channel 2 does not count") << Device{"USB DAC", usb, {{2, true}}} << "USB DAC"
                                                  << "USB" << false << false;
        // A failed query on the main channel is not the final answer: channel 1 is still asked.
        QTest::newRow("main query fails, channel 1 settable")
            << Device{"Hub", aggregate, {{0, std::nullopt}, {1, true}}} << "Hub"
            << "Aggregate" << true << false;
        QTest::newRow("main read-only, no channel 1") << Device{"TV", hdmi, {{0, false}}} << "TV"
                                                      << "HDMI" << false << true;
        // Name and transport fail independently: here the name becomes "?" and the transport still
        // reads; in the next row it is the reverse, with the missing transport taken as code 0.
        QTest::newRow("name unreadable") << Device{std::nullopt, virtualDevice, {}} << "?"
                                         << "Virtual" << false << false;
        QTest::newRow("transport unreadable") << Device{"Odd", std::nullopt, {}} << "Odd"
                                              << "other(0)" << false << false;
    }

    void readsTheDefaultDevice() {
        QFETCH(Device, device);
        QFETCH(QString, name);
        QFETCH(QString, transport);
        QFETCH(bool, volumeControl);
        QFETCH(bool, tvOutput);
        test::FakeAudioDevices devices;
        // Both the ID and the device have to be there before the watcher is built, because its
        // constructor does the first read.
        devices.current = 5;
        devices.devices[5] = device;
        const AudioOutput output(devices);
        QCOMPARE(output.deviceName(), name);
        QCOMPARE(output.transport(), transport);
        QCOMPARE(output.hasVolumeControl(), volumeControl);
        QCOMPARE(output.isTVOutput(), tvOutput);
        // Comparing the whole list also shows that building the watcher logs exactly one line.
        QCOMPARE(log.messages("audio"), QStringList{QStringLiteral("Audio output: %1 transport=%2 volumeControl=%3")
                                                        .arg(name, transport, volumeControl ? "true" : "false")});
    }

    // No default device and an ID that is in no list end the same way: name "none", transport "?",
    // and nothing logged.
    void noDevice_data() {
        QTest::addColumn<std::optional<AudioDevices::DeviceID>>("current");
        QTest::newRow("none") << std::optional<AudioDevices::DeviceID>();
        QTest::newRow("unknown object") << std::optional<AudioDevices::DeviceID>(0);
    }

    void noDevice() {
        QFETCH(std::optional<AudioDevices::DeviceID>, current);
        test::FakeAudioDevices devices;
        devices.current = current;
        const AudioOutput output(devices);
        QCOMPARE(output.deviceName(), "none");
        QCOMPARE(output.transport(), "?");
        QCOMPARE(output.hasVolumeControl(), false);
        QVERIFY(log.messages("audio").isEmpty());
    }

    void unknownBeforeTheFirstRead() {
        test::FakeAudioDevices devices;
        // Not ready means that nothing is known yet, so the name is "?" and not "none", which
        // would claim that there is no device.
        devices.ready = false;
        devices.devices[5] = {"LG TV", AudioTransport::hdmi, {}, {"LG TV SSCR2"}};
        AudioOutput output(devices);
        QCOMPARE(output.deviceName(), "?");
        QCOMPARE(output.transport(), "?");
        QVERIFY(output.displayNames().isEmpty());
        QVERIFY(log.messages("audio").isEmpty());
        // Attached before the first read, which here comes after construction, so the change from
        // no display names to one is counted.
        QSignalSpy names(&output, &AudioOutput::displayNamesChanged);
        devices.changeDefault(5); // the first read
        QCOMPARE(output.deviceName(), "LG TV");
        QCOMPARE(output.displayNames(), QStringList{"LG TV SSCR2"});
        QCOMPARE(names.size(), 1);
        // Losing the device replaces the name with "none" and empties the display names, so no old
        // TV name stays behind.
        devices.changeDefault(std::nullopt);
        QCOMPARE(output.deviceName(), "none");
        QVERIFY(output.displayNames().isEmpty());
    }

    void theSoundServerGoingAndComingIsLogged_data() {
        QTest::addColumn<int>("event");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("isError");
        using Event = AudioDevices::ServerEvent;
        QTest::newRow("not there at the start")
            << int(Event::unreachable) << "Sound server not reachable: Connection refused" << true;
        QTest::newRow("lost") << int(Event::lost) << "Sound server connection lost: Connection refused" << true;
        // The fake passes the same detail text with each event, but the line for a restored
        // connection leaves it out.
        QTest::newRow("back") << int(Event::reached) << "Sound server connected" << false;
    }
    void theSoundServerGoingAndComingIsLogged() {
        QFETCH(int, event);
        QFETCH(QString, line);
        QFETCH(bool, isError);
        test::FakeAudioDevices devices;
        {
            // The inner block ends the watcher's life while the fake lives on, which sets up the
            // late event below.
            const AudioOutput output(devices);
            devices.serverEvent(AudioDevices::ServerEvent(event), "Connection refused");
            QCOMPARE(log.messages("audio"), QStringList{line});
            QCOMPARE(log.records().last().type, isError ? SystemLog::Type::error : SystemLog::Type::info);
        }
        devices.serverEvent(AudioDevices::ServerEvent(event), "Connection refused"); // the watcher is gone
        // Still the one line from inside the block: the late event reached nobody.
        QCOMPARE(log.messages("audio").size(), 1);
    }

    void transportNames_data() {
        QTest::addColumn<quint32>("code");
        QTest::addColumn<QString>("name");
        QTest::newRow("AirPlay") << AudioTransport::airPlay << "AirPlay";
        QTest::newRow("Bluetooth") << AudioTransport::bluetooth << "Bluetooth";
        QTest::newRow("unknown") << 0u << "other(0)";
        // A code without a name of its own is shown in decimal, and 0x7468756E is 1953002862.
        QTest::newRow("Thunderbolt") << 0x7468756Eu << "other(1953002862)";
    }

    void transportNames() {
        QFETCH(quint32, code);
        QFETCH(QString, name);
        QCOMPARE(AudioOutput::transportName(code), name);
    }

    void followsTheDefaultDevice() {
        test::FakeAudioDevices devices;
        devices.current = 1;
        devices.devices[1] = {"Speakers", AudioTransport::builtIn, {{0, true}}};
        devices.devices[2] = {"Samsung TV", AudioTransport::hdmi, {}};
        AudioOutput output(devices);
        // The spies come after the constructor, so they count just the changes that follow the
        // first read.
        QSignalSpy names(&output, &AudioOutput::deviceNameChanged);
        QSignalSpy transports(&output, &AudioOutput::transportChanged);
        devices.changeDefault(2);
        QCOMPARE(output.deviceName(), "Samsung TV");
        QVERIFY(output.isTVOutput());
        // One signal per property for the move from "Speakers" to "Samsung TV"; the repeated
        // notice below leaves the count at 1.
        QCOMPARE(names.size(), 1);
        QCOMPARE(transports.size(), 1);
        devices.changeDefault(2); // a notice without a change: read and logged again, nobody notified
        QCOMPARE(names.size(), 1);
        QCOMPARE(log.messages("audio"), (QStringList{"Audio output: Speakers transport=Built-in volumeControl=true",
                                                     "Audio output: Samsung TV transport=HDMI volumeControl=false",
                                                     "Audio output: Samsung TV transport=HDMI volumeControl=false"}));
        devices.changeDefault(std::nullopt);
        QCOMPARE(output.deviceName(), "none");
        QCOMPARE(output.transport(), "?");
        // Still three lines: a change to no device updates the properties but logs nothing.
        QCOMPARE(log.messages("audio").size(), 3);
    }

    void listenerFailureKeepsTheFirstRead() {
        test::FakeAudioDevices devices;
        devices.current = 1;
        devices.devices[1] = {"Speakers", AudioTransport::builtIn, {}};
        devices.devices[2] = {"TV", AudioTransport::hdmi, {}};
        // Set before the watcher is built, since the constructor registers the listener and meets
        // the status there.
        devices.listenerStatus = -5;
        const AudioOutput output(devices);
        // The failure is the last line because the first read has already been logged, so the
        // device is known even without a listener.
        QCOMPARE(log.messages("audio").last(), "Audio output listener failed: -5");
        QCOMPARE(log.records().last().type, SystemLog::Type::error);
        devices.changeDefault(2);
        // Without a listener the change to "TV" goes unnoticed, and the first read stays in place.
        QCOMPARE(output.deviceName(), "Speakers");
    }

    void listenerOutlivesTheWatcher() {
        test::FakeAudioDevices devices;
        devices.current = 1;
        devices.devices[1] = {"Speakers", AudioTransport::builtIn, {}};
        { const AudioOutput output(devices); }
        devices.changeDefault(1); // the gone watcher is not read again
        // One line from the watcher's only read; the notice after its end added none.
        QCOMPARE(log.messages("audio").size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestAudioOutput)
#include "tst_AudioOutput.moc"
