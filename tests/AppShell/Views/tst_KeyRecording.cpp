// Key names, and the monitor that takes every key press of the program while a key is recorded.

#include "AppShell/Views/Settings/KeyNames.h"
#include "AppShell/Views/Settings/KeyRecordingMonitor.h"
#include "Platform/VirtualKeys.h"
#include "support/PrivateXServer.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

using namespace halvorane;

class TestKeyRecording : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs keysAreNamed once for each row added here. A row gives a key code, the text the
    // key types without modifiers, and the name expected.
    void keysAreNamed_data() {
        QTest::addColumn<int>("keyCode");
        QTest::addColumn<QString>("unmodified");
        QTest::addColumn<QString>("name");
        // The text of this key is a control character, so the name has to come from the key code
        // and not from the text.
        QTest::newRow("Return") << 36 << "\r"
                                << "Return";
        QTest::newRow("keypad Enter") << 76 << "\u0003"
                                      << "Enter";
        QTest::newRow("space bar") << 49 << " "
                                   << "Space";
        QTest::newRow("Tab") << 48 << "\t"
                             << "Tab";
        // A function key types nothing, so an empty text must not stop the lookup by code.
        QTest::newRow("F5") << 96 << ""
                            << "F5";
        QTest::newRow("F20") << 90 << ""
                             << "F20";
        QTest::newRow("Page Down") << 121 << ""
                                   << "Page Down";
        // Key code 0 is a real key, so zero can't be used to mean no key. Codes without a name of
        // their own show their text in upper case.
        QTest::newRow("a letter") << 0 << "a"
                                  << "A";
        QTest::newRow("a digit, not its shifted sign") << 18 << "1"
                                                       << "1";
        QTest::newRow("another script") << 12 << "й"
                                        << "Й";
        // With neither a name in the table nor any text, the code itself is shown, so the name is
        // never empty.
        QTest::newRow("a dead key") << 50 << ""
                                    << "Key 50";
        QTest::newRow("Esc has no name") << 53 << ""
                                         << "Key 53";
    }
    void keysAreNamed() {
        QFETCH(int, keyCode);
        QFETCH(QString, unmodified);
        QFETCH(QString, name);
        QCOMPARE(keyDisplayName(quint16(keyCode), unmodified), name);
    }

    void theTableHoldsTheFunctionAndSpecialKeys() {
        // The count is exact, so adding or removing a name in the table means changing this number
        // too.
        QCOMPARE(VirtualKeys::keyNames().size(), 34);
        QVERIFY(!VirtualKeys::keyNames().contains(53));
        QCOMPARE(VirtualKeys::keyNames().value(122), QString("F1"));
        QCOMPARE(VirtualKeys::keyNames().value(64), QString("F17"));
        QCOMPARE(VirtualKeys::keyNames().value(115), QString("Home"));
    }

    // The recorded key reaches no widget and starts no shortcut; without the monitor it does both.
    void theMonitorTakesEveryKeyPress() {
        QWidget window;
        auto *field = new QLineEdit(&window);
        auto *shortcut = new QAction(&window);
        shortcut->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
        window.addAction(shortcut);
        QSignalSpy triggered(shortcut, &QAction::triggered);
        window.show();
        window.activateWindow();
        // Shortcuts and the focused field get keys only in the active window, so the later half of
        // the test depends on this wait.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        field->setFocus();

        // The inner block sets how long the monitor lives. Its destruction ends the capture, and
        // there is no separate call to stop it.
        QList<int> recorded;
        {
            KeyRecordingMonitor monitor([&recorded](const QKeyEvent &event) { recorded << event.key(); });
            // The keys go to the QWindow and not to the field, so they pass through Qt's own
            // handling of shortcuts and focus as typed keys do.
            QTest::keyClick(window.windowHandle(), Qt::Key_K, Qt::ControlModifier);
            QTest::keyClick(window.windowHandle(), Qt::Key_A);
        }
        QCOMPARE(recorded, (QList<int>{Qt::Key_K, Qt::Key_A}));
        QCOMPARE(triggered.size(), 0);
        QCOMPARE(field->text(), QString());

        // The same two presses now act as usual: Ctrl+K triggers the action once and A types one
        // letter. This proves that the empty results above came from the monitor and not from a
        // window without the keyboard.
        QTest::keyClick(window.windowHandle(), Qt::Key_K, Qt::ControlModifier);
        QTest::keyClick(window.windowHandle(), Qt::Key_A);
        QCOMPARE(triggered.size(), 1);
        QCOMPARE(field->text(), QString("a"));
    }

    void anotherWindowTakingTheKeyboardIsReported() {
        QWidget first, second;
        first.show();
        second.show();
        first.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&first));
        // The monitor is made while the first window is active, so activating the second is a loss
        // of the keyboard. Its key handler does nothing because no key is pressed here.
        KeyRecordingMonitor monitor([](const QKeyEvent &) {});
        QSignalSpy lost(&monitor, &KeyRecordingMonitor::keyboardLost);
        second.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&second));
        // The signal may come after the second window is active, hence the polling.
        QTRY_COMPARE(lost.size(), 1);
    }
};

// The test moves the keyboard between its windows: not on the shared server.
HALVORANE_TEST_MAIN_ON_PRIVATE_X_SERVER(TestKeyRecording)
#include "tst_KeyRecording.moc"
