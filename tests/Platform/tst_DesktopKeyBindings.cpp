/*
 * Checks the way from GNOME's key bindings to hot keys in the key code space: accelerator texts
 * are read from GSettings, parsed into a key code and a modifier mask, and listed by the
 * registrar. initTestCase compiles two small schemas into a temporary folder and points GSettings
 * at it through the environment. GLib sets up its default schema source once per process, so this
 * has to come before the first read. Schemas installed on the computer can add entries, so the
 * tests look for the expected bindings and don't compare whole lists.
 */
#include "Platform/DesktopKeyBindings.h"
#include "Platform/X11Connection.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace halvorane;

Q_DECLARE_METATYPE(std::optional<SystemHotKey>)

namespace {

// Two of the schemas the desktop publishes, with bindings of the test's own as their defaults.
const char *const schemas = R"(<schemalist>
  <schema id="org.gnome.desktop.wm.keybindings" path="/org/gnome/desktop/wm/keybindings/">
    <key name="switch-to-workspace-left" type="as">
      <default>['&lt;Control&gt;&lt;Alt&gt;Left', '&lt;Super&gt;Page_Up']</default>
    </key>
    <key name="close" type="as"><default>['&lt;Alt&gt;F4']</default></key>
    <key name="minimize" type="as"><default>['disabled']</default></key>
    <key name="maximize" type="as"><default>[]</default></key>
  </schema>
  <schema id="org.gnome.settings-daemon.plugins.media-keys" path="/org/gnome/settings-daemon/plugins/media-keys/">
    <key name="screensaver" type="s"><default>'&lt;Primary&gt;&lt;Alt&gt;l'</default></key>
    <key name="volume-step" type="i"><default>6</default></key>
    <key name="help" type="s"><default>''</default></key>
  </schema>
</schemalist>
)";

} // namespace

// The folder of compiled schemas is a member so that it lasts through all the test functions; it
// is deleted with the test object.
class TestDesktopKeyBindings : public QObject {
    Q_OBJECT
    QTemporaryDir m_schemas;

private slots:
    void initTestCase() {
        if (!X11Connection::shared())
            QSKIP("needs an X display");
        if (QStandardPaths::findExecutable("glib-compile-schemas").isEmpty())
            QSKIP("needs glib-compile-schemas");
        QFile file(m_schemas.filePath("halvorane-test.gschema.xml"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(schemas);
        // Closing flushes QFile's buffer; without it the compiler, a separate process, could find
        // the file empty or cut short.
        file.close();
        QCOMPARE(QProcess::execute("glib-compile-schemas", {m_schemas.path()}), 0);
        // Read before the system's schemas of the same names, from memory rather than the user's.
        qputenv("GSETTINGS_SCHEMA_DIR", m_schemas.path().toUtf8());
        qputenv("GSETTINGS_BACKEND", "memory");
        // The registrar chooses the schemas by this variable, so the last test depends on it.
        qputenv("XDG_CURRENT_DESKTOP", "GNOME");
    }

    // GNOME's schemas that this computer has installed as well add their own bindings.
    void theInstalledSchemasBindingsAreRead() {
        const QStringList read = DesktopKeyBindings::gsettingsAccelerators(DesktopKeyBindings::schemas(Desktop::gnome));
        // The expected order has close before switch-to-workspace-left, the reverse of the schema
        // text, and keeps the two bindings of one key in their own order. Only the first three are
        // compared, as more may follow.
        QCOMPARE(read.mid(0, 3), (QStringList{"<Alt>F4", "<Control><Alt>Left", "<Super>Page_Up"}));
        // This binding comes from a key holding a single string, the others from keys holding
        // arrays, so both kinds must be read.
        QVERIFY(read.contains("<Primary><Alt>l"));
        QVERIFY(!read.contains("disabled"));
        QVERIFY(!read.contains(""));
    }

    // The mask is a sum of one bit for each modifier: Super 0x100, Shift 0x200, Alt 0x800, Control
    // 0x1000. Control with Alt is 0x1800, and Mod1 with Mod4, as Alt and Super, is 0x900.
    void accelerators_data() {
        QTest::addColumn<QString>("accelerator");
        QTest::addColumn<std::optional<SystemHotKey>>("hotKey");
        QTest::newRow("control alt left") << "<Control><Alt>Left" << std::optional(SystemHotKey{true, 123, 0x1800});
        QTest::newRow("primary is control") << "<Primary><Shift>a" << std::optional(SystemHotKey{true, 0, 0x1200});
        QTest::newRow("names in any case") << "<ctrl><SUPER>Tab" << std::optional(SystemHotKey{true, 48, 0x1100});
        QTest::newRow("mod1 and mod4") << "<Mod1><Mod4>k" << std::optional(SystemHotKey{true, 40, 0x900});
        QTest::newRow("super page up") << "<Super>Page_Up" << std::optional(SystemHotKey{true, 116, 0x100});
        QTest::newRow("a key alone") << "XF86AudioMute" << std::optional(SystemHotKey{true, 74, 0});
        // Without a usable key there is no hot key at all, not one with key code 0, since 0 is a
        // real key code: the row with the letter a expects it.
        QTest::newRow("modifiers alone") << "<Super>" << std::optional<SystemHotKey>();
        QTest::newRow("an open bracket") << "<Super" << std::optional<SystemHotKey>();
        QTest::newRow("no such key") << "<Alt>NoSuchKey" << std::optional<SystemHotKey>();
    }
    void accelerators() {
        QFETCH(QString, accelerator);
        QFETCH(std::optional<SystemHotKey>, hotKey);
        QCOMPARE(DesktopKeyBindings::parse(accelerator), hotKey);
    }

    // The four hot keys are the test schemas' own bindings after parsing: Alt+F4,
    // Control+Alt+Left, Super+Page_Up and Control+Alt+L.
    void theRegistrarListsThemInTheKeyCodeSpace() {
        const HotKeyRegistrar::SystemHotKeys system = HotKeyRegistrar::system().copySymbolicHotKeys();
        QCOMPARE(system.status, 0);
        QVERIFY(system.list);
        for (const SystemHotKey &hotKey :
             {SystemHotKey{true, 118, 0x800}, {true, 123, 0x1800}, {true, 116, 0x100}, {true, 37, 0x1800}})
            QVERIFY(system.list->contains(hotKey));
    }
};

QTEST_GUILESS_MAIN(TestDesktopKeyBindings)
#include "tst_DesktopKeyBindings.moc"
