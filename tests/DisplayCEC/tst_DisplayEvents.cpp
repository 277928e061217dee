/*
 * Checks how display changes become flags, log lines and calls of the removal hook. A reported
 * change is logged at once, and one with the remove flag also leaves a task for the event loop,
 * which runs the hook. Reports come from direct calls or from a fake display object after
 * registration. The flags for X outputs are checked separately, by comparing two Output values.
 */
#include "DisplayCEC/DisplayEvents.h"
#include "Platform/Displays.h"
#include "support/FakeDisplays.h"
#include "support/LogCapture.h"

#include <QtTest>

using namespace halvorane;

Q_DECLARE_METATYPE(halvorane::X11Displays::Output)

class TestDisplayEvents : public QObject {
    Q_OBJECT
    test::LogCapture log;

private slots:
    void init() {
        log.clear();
        // The hook outlives a test and may refer to that test's local counter, so it has to be
        // cleared before the next one.
        DisplayEvents::onDisplayRemoved() = nullptr;
    }

    void flagNames_data() {
        QTest::addColumn<quint32>("flags");
        QTest::addColumn<QString>("names");
        QTest::newRow("none") << 0u << "none";
        QTest::newRow("add and remove") << 0x30u << "add,remove";
        QTest::newRow("begin and shape") << 0x1001u << "begin,shape";
        // None of the three bits set here has a name, and they are left out silently, so the text
        // is the same as for 0.
        QTest::newRow("unnamed bits only") << 0x20C0u << "none";
        // 0x1F3F sets bits 0 to 5 and 8 to 12, which are the eleven named flags; the names follow
        // the order of the bits.
        QTest::newRow("every name in order") << 0x1F3Fu
                                             << "begin,moved,setMain,setMode,add,remove,enabled,disabled,mirror,"
                                                "unmirror,shape";
    }

    void flagNames() {
        QFETCH(quint32, flags);
        QFETCH(QString, names);
        QCOMPARE(DisplayEvents::flagNames(flags), names);
    }

    void everyReconfigurationIsLogged() {
        int calls = 0;
        DisplayEvents::onDisplayRemoved() = [&] { ++calls; };
        // The largest 32-bit id must be printed unsigned and not as -1.
        DisplayEvents::displayReconfigured(4294967295u, 0);
        QCOMPARE(log.messages("display"), QStringList{"Display reconfiguration: id=4294967295 flags=none"});
        // Gives a task queued by mistake the chance to run, as the count would otherwise be 0 in
        // any case.
        QCoreApplication::processEvents();
        QCOMPARE(calls, 0);
    }

    void removalRunsTheHookLater() {
        int calls = 0;
        DisplayEvents::onDisplayRemoved() = [&] { ++calls; };
        DisplayEvents::displayReconfigured(66, 0x20);
        QCOMPARE(calls, 0); // not inside the callback
        QTRY_COMPARE(calls, 1);
        QCOMPARE(log.messages("display"), QStringList{"Display reconfiguration: id=66 flags=remove"});
    }

    void hookIsReadWhenTheTaskRuns() {
        int calls = 0;
        // No hook is set yet at this point. The task must look it up when it runs, or it would
        // miss the one assigned next.
        DisplayEvents::displayReconfigured(66, 0x30);
        DisplayEvents::onDisplayRemoved() = [&] { ++calls; };
        QTRY_COMPARE(calls, 1);
    }

    void removalWithoutHook() {
        DisplayEvents::displayReconfigured(7, 0x20);
        QCoreApplication::processEvents();
        QCOMPARE(log.messages("display"), QStringList{"Display reconfiguration: id=7 flags=remove"});
    }

    void registeredDisplaysReport() {
        test::FakeDisplays displays;
        displays.watchResult = 3;
        QCOMPARE(DisplayEvents::registerCallback(displays), 3);
        QCOMPARE(displays.watchCalls, 1);
        displays.change(12, 0x10);
        QCOMPARE(log.messages("display"), QStringList{"Display reconfiguration: id=12 flags=add"});
    }

    void outputChanges_data() {
        using Output = X11Displays::Output;
        QTest::addColumn<Output>("before");
        QTest::addColumn<Output>("after");
        QTest::addColumn<quint32>("flags");
        const Output on{true, 70, 0, 0, false};
        // The mode changes from 0 to 70 as well, but the result is add alone: mode and position
        // count only while the output stays on.
        QTest::newRow("plugged in") << Output{} << on << DisplayChange::add;
        QTest::newRow("dropped") << on << Output{} << DisplayChange::remove;
        QTest::newRow("stays off") << Output{} << Output{false, 0, 10, 0, false} << 0u;
        QTest::newRow("unchanged") << on << on << 0u;
        QTest::newRow("new mode") << on << Output{true, 71, 0, 0, false} << DisplayChange::setMode;
        QTest::newRow("moved and main") << on << Output{true, 70, 1920, 0, true}
                                        << (DisplayChange::moved | DisplayChange::setMain);
    }

    void outputChanges() {
        QFETCH(X11Displays::Output, before);
        QFETCH(X11Displays::Output, after);
        QFETCH(quint32, flags);
        QCOMPARE(X11Displays::changeFlags(before, after), flags);
    }

    void theXServerIsWatched() {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X display");
        X11Displays displays;
        QCOMPARE(displays.watchReconfiguration(), 0);
        // Asking again must succeed too, although the watch has already begun.
        QCOMPARE(displays.watchReconfiguration(), 0);
    }
};

QTEST_GUILESS_MAIN(TestDisplayEvents)
#include "tst_DisplayEvents.moc"
