/*
 * Runs the desktop shortcut code against fake services on the session bus, partly through the
 * whole chain of GlobalHotKeys and WaylandHotKeyRegistrar and partly through GlobalShortcutsPortal
 * and KGlobalAccel on their own. A fake is set up and put on the bus before the client is built,
 * because the registrar starts out probing and picks its service from what answers. Answers and
 * presses come over D-Bus, so the tests wait with await, the QTRY macros or signal spies before
 * they read a result. Two table tests check the conversion of key codes and need no service at
 * all.
 */
#include "AppShell/GlobalHotKeys.h"
#include "Platform/GlobalShortcutsPortal.h"
#include "Platform/KGlobalAccel.h"
#include "Platform/UserDefaults.h"
#include "Platform/VirtualKeys.h"
#include "Platform/WaylandHotKeyRegistrar.h"
#include "support/Await.h"
#include "support/FakeShortcutServices.h"
#include "support/LogCapture.h"

#include <QDBusConnection>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace halvorane;
using namespace halvorane::test;
using Action = GlobalHotKeys::Action;
using Form = FakeGlobalShortcutsPortal::Form;
using Service = WaylandHotKeyRegistrar::Service;

// QTest tables and QFETCH need the type known to Qt's meta-type system, and the macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(Form)

namespace {

// Serves both as the id the portal's host registry is told and as the component name under which
// kglobalaccel keeps the shortcuts.
const QString appID = QStringLiteral("app.halvorane.Halvorane");
// Option comes out as Alt and command as Super or Logo: key code 46 with this mask is ALT+LOGO+M
// for the portal and Qt::ALT | Qt::META | Qt::Key_M for kglobalaccel.
constexpr quint32 optionCommand = ModifierMask::option | ModifierMask::command;

// The four shortcuts on the desktop's shortcut service, through the registrar the program uses on
// Wayland; `onKDE` lets kglobalaccel serve where the portal does not.
struct Shortcuts {
    // The order of the members matters: defaults needs a path inside folder, and hotKeys is built
    // from defaults and registrar, so it must come after both and is destroyed before them.
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath("defaults.conf")};
    WaylandHotKeyRegistrar registrar;
    GlobalHotKeys hotKeys{defaults, registrar};
    QList<Action> actions;

    explicit Shortcuts(bool onKDE = false)
        : registrar(QDBusConnection::sessionBus(), appID, QStringLiteral("Halvorane"), onKDE) {
        // The lambda captures this, so an instance has to stay where it was built.
        hotKeys.onAction = [this](Action action) { actions.append(action); };
    }
    // Installs the handler once the desktop's service is known, and waits until it bound them.
    bool installAndSettle() {
        // qWaitFor runs the event loop, which lets the probe's answers in. Still probing after
        // five seconds counts as failure.
        if (!QTest::qWaitFor([&] { return registrar.service() != Service::probing; }, 5000))
            return false;
        QSignalSpy settled(&registrar, &WaylandHotKeyRegistrar::settled);
        hotKeys.installHandler();
        // With no service there is nothing to bind, so the wait is skipped. Otherwise wait()
        // counts only a signal that arrives while it waits, which relies on settled being sent
        // from the event loop after installHandler has returned.
        return registrar.service() == Service::none || settled.wait(5000);
    }
};

// Keeps the order of the list, so a comparison with the result checks order as well as content.
QStringList ids(const QList<PortalShortcut> &shortcuts) {
    QStringList list;
    for (const PortalShortcut &shortcut : shortcuts)
        list << shortcut.id;
    return list;
}

// The order counts: the first test reads offered.value(0) as switchToMac and offered.value(2) as
// nextInput.
const QStringList allNames{"switchToMac", "turnOffTV", "nextInput", "remoteMode"};

} // namespace

// QTest runs the private slots in the order they are declared, so hotKeysThroughPortal has to stay
// the first one that talks to the bus. A slot with a matching _data slot runs once per row, and
// init runs before each of these runs.
class TestWaylandHotKeys : public QObject {
    Q_OBJECT
    LogCapture m_log;

private slots:
    // The capture is shared by the whole class; without clearing it, a line from an earlier test
    // could satisfy a contains() check in a later one.
    void init() { m_log.clear(); }

    // The four shortcuts are bound under their case names with their titles and triggers, and a
    // press the desktop reports reaches the action. First of the bus tests: nothing in the process
    // has used the types of the portal's signals yet.
    void hotKeysThroughPortal() {
        FakeGlobalShortcutsPortal fake;
        QVERIFY(fake.registerOnBus());
        Shortcuts shortcuts;
        QVERIFY(shortcuts.installAndSettle());
        QCOMPARE(shortcuts.registrar.service(), Service::portal);
        QCOMPARE(ids(fake.offered), allNames);
        QCOMPARE(fake.offered.value(0).properties.value("description").toString(),
                 GlobalHotKeys::title(Action::switchToMac));
        // Index 2 is nextInput, whose default Alt+Super+Tab is written ALT+LOGO+Tab for the
        // portal.
        QCOMPARE(fake.offered.value(2).properties.value("preferred_trigger").toString(),
                 QStringLiteral("ALT+LOGO+Tab"));
        QVERIFY(shortcuts.hotKeys.failed().isEmpty());
        // The press only reaches the action once the event loop runs, which QTRY_COMPARE takes
        // care of.
        fake.activate("remoteMode");
        QTRY_COMPARE(shortcuts.actions, QList<Action>{Action::remoteMode});
        QVERIFY(m_log.messages("keys").contains("Hot key pressed: Alt+Super+K remoteMode"));

        // A shortcut turned off is bound no more: the other three are bound anew.
        QSignalSpy settled(&shortcuts.registrar, &WaylandHotKeyRegistrar::settled);
        // nullopt takes the shortcut away from its action. The new binding is asynchronous, so
        // offered is read only after settled; before that it could still hold all four names.
        shortcuts.hotKeys.setHotKey(std::nullopt, Action::turnOffTV);
        QVERIFY(settled.wait(5000));
        QCOMPARE(ids(fake.offered), (QStringList{"switchToMac", "nextInput", "remoteMode"}));
    }

    void preferredTrigger_data() {
        QTest::addColumn<quint32>("keyCode");
        QTest::addColumn<quint32>("modifiers");
        QTest::addColumn<QString>("trigger");
        QTest::newRow("Alt+Super+M") << 46u << optionCommand << "ALT+LOGO+M";
        QTest::newRow("Ctrl+Shift+Tab") << 48u << (ModifierMask::control | ModifierMask::shift) << "CTRL+SHIFT+Tab";
        // Pins the order of the modifiers in the text: CTRL, ALT, SHIFT, LOGO, then the key.
        QTest::newRow("all four and F1") << 122u << ModifierMask::all << "CTRL+ALT+SHIFT+LOGO+F1";
        // Without a name for the key the whole trigger is empty; the modifiers are not given
        // alone.
        QTest::newRow("a key without a name") << 0xFFFFu << optionCommand << "";
        // One past the largest 16-bit value. Cut to 16 bits it would become key code 0 and could
        // pass for a real key.
        QTest::newRow("a code out of range") << 0x10000u << optionCommand << "";
    }
    void preferredTrigger() {
        QFETCH(quint32, keyCode);
        QFETCH(quint32, modifiers);
        QFETCH(QString, trigger);
        QCOMPARE(GlobalShortcutsPortal::preferredTrigger(keyCode, modifiers), trigger);
    }

    void qtKeys_data() {
        QTest::addColumn<quint32>("keyCode");
        QTest::addColumn<quint32>("modifiers");
        QTest::addColumn<int>("keys");
        QTest::newRow("Alt+Super+M") << 46u << optionCommand << (Qt::ALT | Qt::META | Qt::Key_M).toCombined();
        QTest::newRow("Ctrl+Shift+Tab") << 48u << (ModifierMask::control | ModifierMask::shift)
                                        << (Qt::CTRL | Qt::SHIFT | Qt::Key_Tab).toCombined();
        // The keypad's 1 and the digit row's 1 share Qt::Key_1; only KeypadModifier tells them
        // apart.
        QTest::newRow("Ctrl+Alt and keypad 1")
            << 83u << (ModifierMask::control | ModifierMask::option)
            << (Qt::ControlModifier | Qt::AltModifier | Qt::KeypadModifier | Qt::Key_1).toCombined();
        QTest::newRow("a key without a name") << 0xFFFFu << optionCommand << 0;
        // 0x1002E is 0x10000 + 46. Cut to 16 bits it would be 0x2E, which is 46, the key M, so
        // this row fails if the code is narrowed before its range is checked.
        QTest::newRow("a code out of range") << 0x1002Eu << optionCommand << 0;
    }
    void qtKeys() {
        QFETCH(quint32, keyCode);
        QFETCH(quint32, modifiers);
        QFETCH(int, keys);
        // A key that cannot be converted gives no value, which value_or turns into the 0 of the
        // last two rows.
        QCOMPARE(KGlobalAccel::qtKeys(keyCode, modifiers).value_or(0), keys);
    }

    // Either form of binding, with and without the host registry: the desktop binds the shortcuts
    // asked for, and the registry (where there is one) hears the program's id before anything else.
    void portalBinds_data() {
        QTest::addColumn<Form>("form");
        QTest::addColumn<bool>("registry");
        QTest::addColumn<QStringList>("calls");
        // In this form the shortcuts travel inside CreateSession itself, so no BindShortcuts call
        // may follow.
        QTest::newRow("in CreateSession, no registry") << Form::createSession << false << QStringList{"CreateSession"};
        QTest::newRow("in CreateSession, registry")
            << Form::createSession << true << QStringList{"Register", "CreateSession"};
        QTest::newRow("BindShortcuts, no registry")
            << Form::bindShortcuts << false << QStringList{"CreateSession", "BindShortcuts"};
        QTest::newRow("BindShortcuts, registry")
            << Form::bindShortcuts << true << QStringList{"Register", "CreateSession", "BindShortcuts"};
    }
    void portalBinds() {
        QFETCH(Form, form);
        QFETCH(bool, registry);
        QFETCH(QStringList, calls);
        FakeGlobalShortcutsPortal fake;
        fake.form = form;
        fake.hasRegistry = registry;
        QVERIFY(fake.registerOnBus());
        GlobalShortcutsPortal portal(QDBusConnection::sessionBus(), appID);
        const QList<PortalShortcut> asked{
            {"switchToMac", {{"description", "Turn on"}, {"preferred_trigger", "ALT+LOGO+M"}}},
            {"turnOffTV", {{"description", "Turn off"}, {"preferred_trigger", "ALT+LOGO+X"}}}};
        const QList<PortalShortcut> bound = await(portal.bind(asked));
        QCOMPARE(ids(bound), (QStringList{"switchToMac", "turnOffTV"}));
        QCOMPARE(fake.calls, calls);
        // Without a registry there is nobody to take the id, so the fake's field stays empty.
        QCOMPARE(fake.registeredAppID, registry ? appID : QString());
        QCOMPARE(fake.offered, asked);
        QVERIFY(!fake.session.isEmpty());

        // Binding again closes the session before.
        fake.calls.clear();
        await(portal.bind(asked));
        QCOMPARE(fake.calls.value(0), QStringLiteral("Close"));
        // The id is told once per portal object; a second bind replaces the session but does not
        // register again.
        QVERIFY(!fake.calls.contains("Register"));
    }

    void portalVersion_data() {
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("hasGlobalShortcuts");
        QTest::addColumn<QString>("error");
        QTest::newRow("backend with global shortcuts") << true << true << "";
        QTest::newRow("backend without them") << true << false
                                              << "The desktop portal has no global shortcuts: "
                                                 "org.freedesktop.DBus.Error.InvalidArgs: No such interface";
        // The fake is never put on the bus in this row, so its hasGlobalShortcuts setting has no
        // effect and the bus itself answers that there is no such service.
        QTest::newRow("no portal") << false << true
                                   << "The desktop portal has no global shortcuts: "
                                      "org.freedesktop.DBus.Error.ServiceUnknown";
    }
    void portalVersion() {
        QFETCH(bool, running);
        QFETCH(bool, hasGlobalShortcuts);
        QFETCH(QString, error);
        FakeGlobalShortcutsPortal fake;
        fake.hasGlobalShortcuts = hasGlobalShortcuts;
        if (running)
            QVERIFY(fake.registerOnBus());
        GlobalShortcutsPortal portal(QDBusConnection::sessionBus(), appID);
        try {
            QCOMPARE(await(portal.version()), 1u);
            QVERIFY(error.isEmpty());
        } catch (const PortalFailure &failure) {
            QCOMPARE(failure.kind(), PortalError::unavailable);
            // Only the start is compared, as more text may follow the D-Bus error name. Any
            // message starts with an empty text, so the second condition keeps the row that
            // expects success from passing on a failure.
            QVERIFY2(failure.message().startsWith(error) && !error.isEmpty(), qPrintable(failure.message()));
        }
    }

    void portalDeclined_data() {
        QTest::addColumn<uint>("code");
        QTest::addColumn<PortalError>("kind");
        // The two response codes must stay apart, so that a caller can tell the user's own choice
        // from a fault of the desktop.
        QTest::newRow("the user declined") << 1u << PortalError::cancelled;
        QTest::newRow("the backend failed") << 2u << PortalError::refused;
    }
    void portalDeclined() {
        QFETCH(uint, code);
        QFETCH(PortalError, kind);
        FakeGlobalShortcutsPortal fake;
        fake.responseCode = code;
        QVERIFY(fake.registerOnBus());
        GlobalShortcutsPortal portal(QDBusConnection::sessionBus(), appID);
        try {
            await(portal.bind({{"switchToMac", {}}}));
            // Reached only when bind returned a list, whereas both codes must make it throw.
            QFAIL("bound");
        } catch (const PortalFailure &failure) {
            QCOMPARE(failure.kind(), kind);
        }
    }

    // A shortcut the desktop leaves out, or answers without a key, fails afterwards as one another
    // program holds, with the usual log line, and the launch notice hears of it.
    void unboundShortcutFailsLater_data() {
        QTest::addColumn<Form>("form");
        QTest::addColumn<bool>("withheld");
        QTest::newRow("left out by BindShortcuts") << Form::bindShortcuts << true;
        QTest::newRow("without a key from BindShortcuts") << Form::bindShortcuts << false;
        QTest::newRow("without a key from CreateSession") << Form::createSession << false;
    }
    void unboundShortcutFailsLater() {
        QFETCH(Form, form);
        // Picks which of the fake's two lists turnOffTV goes into: missing from the answer, or
        // present in it without a key.
        QFETCH(bool, withheld);
        FakeGlobalShortcutsPortal fake;
        fake.form = form;
        (withheld ? fake.withheld : fake.keyless) = QStringList{"turnOffTV"};
        QVERIFY(fake.registerOnBus());
        Shortcuts shortcuts;
        QSignalSpy failedLater(&shortcuts.hotKeys, &GlobalHotKeys::failedLater);
        QVERIFY(shortcuts.installAndSettle());
        QTRY_COMPARE(failedLater.count(), 1);
        QCOMPARE(shortcuts.hotKeys.failed(), QList<Action>{Action::turnOffTV});
        QVERIFY(!shortcuts.hotKeys.isRegistered(Action::turnOffTV));
        QVERIFY(shortcuts.hotKeys.isRegistered(Action::switchToMac));
        // Stays false because the desktop does have a shortcut service; a single refused key is no
        // reason to send the user to the desktop's settings.
        QVERIFY(!shortcuts.hotKeys.needsDesktopBindings());
        QVERIFY(m_log.messages("keys").contains("Hot key registration failed: Alt+Super+X turnOffTV status=10"));
        // turnOffTV is activated first and switchToMac second as a marker: once the marker has
        // arrived, an action wrongly started by the first would already stand in the list.
        fake.activate("turnOffTV");
        fake.activate("switchToMac");
        QTRY_COMPARE(shortcuts.actions, QList<Action>{Action::switchToMac});
    }

    // Without a portal that has global shortcuts and off KDE, every shortcut fails with a status
    // of its own: the user binds them in the desktop to the command line.
    void noShortcutService_data() {
        QTest::addColumn<bool>("portalRunning");
        QTest::newRow("a portal without global shortcuts") << true;
        QTest::newRow("no portal") << false;
    }
    void noShortcutService() {
        QFETCH(bool, portalRunning);
        FakeGlobalShortcutsPortal fake;
        fake.hasGlobalShortcuts = false;
        if (portalRunning)
            QVERIFY(fake.registerOnBus());
        FakeKGlobalAccel kglobalaccel; // not asked off KDE
        QVERIFY(kglobalaccel.registerOnBus());
        Shortcuts shortcuts;
        QVERIFY(shortcuts.installAndSettle());
        QCOMPARE(shortcuts.registrar.service(), Service::none);
        QCOMPARE(shortcuts.hotKeys.failed(), GlobalHotKeys::allActions());
        QVERIFY(shortcuts.hotKeys.needsDesktopBindings());
        QVERIFY(m_log.messages("keys").contains("Hot key registration failed: Alt+Super+M switchToMac status=-3"));
        // kglobalaccel was on the bus and could have answered, so an empty list shows that the
        // registrar did not turn to it without onKDE.
        QVERIFY(kglobalaccel.calls.isEmpty());
        try {
            // The service is known to be none by now, so the failure is thrown at once instead of
            // being reported through failedLater.
            shortcuts.hotKeys.setHotKey(HotKey{46, ModifierMask::control | ModifierMask::command, "M"},
                                        Action::switchToMac);
            QFAIL("set");
        } catch (const HotKeyFailure &failure) {
            QCOMPARE(failure.kind(), HotKeyError::bindInDesktop);
            QCOMPARE(failure.message(), QStringLiteral("This desktop doesn't let apps set up shortcuts. Add it in the "
                                                       "desktop's keyboard settings as a custom shortcut that runs "
                                                       "“halvorane --action switchToMac”."));
        }
    }

    // Registered while the service was still unknown: the answer comes when it is known.
    void registeredWhileProbing() {
        // No fake is on the bus and nothing waits for the probe, so installHandler runs before the
        // service is known and the probe then ends without one.
        Shortcuts shortcuts;
        QSignalSpy failedLater(&shortcuts.hotKeys, &GlobalHotKeys::failedLater);
        shortcuts.hotKeys.installHandler();
        QCOMPARE(shortcuts.registrar.service(), Service::probing);
        // Not yet known is not failed: the list stays empty until the probe is over.
        QVERIFY(shortcuts.hotKeys.failed().isEmpty());
        QTRY_COMPARE(shortcuts.hotKeys.failed(), GlobalHotKeys::allActions());
        // The failures of the whole list are told in one signal, not in one for each shortcut.
        QTRY_COMPARE(failedLater.count(), 1);
    }

    // On KDE without the portal, kglobalaccel holds the shortcuts under the program's component.
    void kglobalaccelFallback() {
        FakeKGlobalAccel fake;
        // This action takes Alt+Super+X, the default of turnOffTV, before the program asks for it,
        // so just that one registration meets a held key.
        fake.add("kwin", "Window Close", {(Qt::ALT | Qt::META | Qt::Key_X).toCombined()});
        QVERIFY(fake.registerOnBus());
        Shortcuts shortcuts(true);
        QSignalSpy failedLater(&shortcuts.hotKeys, &GlobalHotKeys::failedLater);
        QVERIFY(shortcuts.installAndSettle());
        QCOMPARE(shortcuts.registrar.service(), Service::kglobalaccel);
        QTRY_COMPARE(failedLater.count(), 1);
        QCOMPARE(fake.keys(appID, "switchToMac"), QList<int>{(Qt::ALT | Qt::META | Qt::Key_M).toCombined()});
        QCOMPARE(fake.keys(appID, "remoteMode"), QList<int>{(Qt::ALT | Qt::META | Qt::Key_K).toCombined()});
        // The key another action holds fails with the status of a held shortcut.
        QCOMPARE(shortcuts.hotKeys.failed(), QList<Action>{Action::turnOffTV});
        QVERIFY(m_log.messages("keys").contains("Hot key registration failed: Alt+Super+X turnOffTV status=10"));

        fake.press((Qt::ALT | Qt::META | Qt::Key_M).toCombined());
        QTRY_COMPARE(shortcuts.actions, QList<Action>{Action::switchToMac});

        shortcuts.hotKeys.setHotKey(std::nullopt, Action::remoteMode);
        // Unlike the portal, where the remaining list is bound anew, kglobalaccel is asked to drop
        // the one action, and the entry itself goes, not only its keys.
        QTRY_VERIFY(fake.calls.contains("unregister app.halvorane.Halvorane/remoteMode"));
        QVERIFY(!fake.has(appID, "remoteMode"));
    }
};

// A QCoreApplication is enough: its event loop serves D-Bus, and no window or display is needed.
QTEST_GUILESS_MAIN(TestWaylandHotKeys)
#include "tst_WaylandHotKeys.moc"
