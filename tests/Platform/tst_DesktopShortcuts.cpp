/*
 * Checks that the hot keys reported as taken are those of the running desktop and no other, for
 * desktops that keep them in GSettings, in KDE's kglobalshortcutsrc or in Xfce's xfconf channel.
 * initTestCase writes the KDE and Xfce files into two temporary folders that the XDG variables
 * name as the user's and the system's configuration, and all of them stay there for the whole run.
 * What changes from row to row is XDG_CURRENT_DESKTOP, so the sources of the other desktops are
 * present but must be ignored. The remaining tests call the readers and parsers directly, to pin
 * down which entries each file yields and in what order.
 */
#include "Platform/DesktopKeyBindings.h"
#include "Platform/X11Connection.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using namespace halvorane;

Q_DECLARE_METATYPE(std::optional<SystemHotKey>)
Q_DECLARE_METATYPE(QList<SystemHotKey>)

namespace {

// Shift+Super+Home: GNOME's "move to workspace 1", free on the other desktops.
constexpr SystemHotKey shiftSuperHome{true, 115, 0x300};
// Ctrl+Alt+Left: the window managers of GNOME, Cinnamon and MATE switch workspaces with it.
constexpr SystemHotKey controlAltLeft{true, 123, 0x1800};
// Super+Alt+K: KDE's "Switch to Next Keyboard Layout" (Meta+Alt+K).
constexpr SystemHotKey superAltK{true, 40, 0x900};
// The volume-up key alone.
constexpr SystemHotKey volumeUp{true, 72, 0};

// A kglobalshortcutsrc as kglobalaccel writes it: the current shortcuts, the default and the name.
const char *const kdeShortcuts = R"([KDE Keyboard Layout Switcher]
Switch to Last-Used Keyboard Layout=none,none,Switch to Last-Used Keyboard Layout
Switch to Next Keyboard Layout=Meta+Alt+K,Meta+Alt+K,Switch to Next Keyboard Layout
_k_friendly_name=Keyboard Layout Switcher

[kmix]
_k_friendly_name=Audio Volume
decrease_volume=Volume Down,Volume Down,Decrease Volume
increase_volume=Volume Up,Volume Up,Increase Volume
mic_mute=Microphone Mute\tMeta+Volume Mute,Microphone Mute\tMeta+Volume Mute,Mute Microphone
mute=,Volume Mute,Mute
)";

// An xfconf shortcuts channel of these groups, as xfconf writes it.
QByteArray xfceChannel(const QByteArray &groups) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<channel name=\"xfce4-keyboard-shortcuts\" version=\"1.0\">\n" +
           groups + "</channel>\n";
}
// One group of the channel: the shortcuts of one set ("default", "custom") of one kind ("commands").
QByteArray xfceGroup(const char *kind, const char *set, const char *shortcuts) {
    // The kind is the outer property and the set the inner one, so "commands" and "custom" give
    // commands/custom/shortcut. The shortcuts go in as raw XML: their angle brackets must already
    // be written as entities, or the channel would not parse.
    return QByteArray("  <property name=\"") + kind + "\" type=\"empty\">\n    <property name=\"" + set +
           "\" type=\"empty\">\n" + shortcuts + "    </property>\n  </property>\n";
}

// The xfconf shortcuts channel: the system's defaults and the user's custom set that overrides them.
const QByteArray xfceDefaults = xfceChannel(
    xfceGroup(
        "commands", "default",
        R"(      <property name="&lt;Primary&gt;&lt;Alt&gt;t" type="string" value="exo-open --launch TerminalEmulator"/>
      <property name="&lt;Alt&gt;F2" type="string" value="xfce4-appfinder --collapsed">
        <property name="startup-notify" type="bool" value="true"/>
      </property>
)") +
    xfceGroup("xfwm4", "default",
              R"(      <property name="&lt;Primary&gt;&lt;Alt&gt;Left" type="string" value="left_workspace_key"/>
)"));
// Only the commands have a custom set here; the window manager has none, which lets a test show
// that one kind is overridden without the other. The "override" entry lies among the shortcuts but
// is a bool and must not be listed as one.
const QByteArray xfceUser =
    xfceChannel(xfceGroup("commands", "custom", R"(      <property name="override" type="bool" value="true"/>
      <property name="&lt;Super&gt;t" type="string" value="exo-open --launch TerminalEmulator"/>
      <property name="XF86AudioRaiseVolume" type="string" value="pactl set-sink-volume @DEFAULT_SINK@ +5%"/>
)"));

// Creates the missing parent folders first, as QFile makes none. Empty text counts as failure,
// because 0 bytes written is not more than 0. The file is closed on return, so its content is
// complete for whoever reads it next.
bool write(const QString &path, const QByteArray &text) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) > 0;
}

} // namespace

class TestDesktopShortcuts : public QObject {
    Q_OBJECT
    QTemporaryDir m_home;
    // Separate from the user's folder, so that the same Xfce channel can exist in both with
    // different content.
    QTemporaryDir m_system;

    // Both folders use the same relative path, the one xfconf uses below a configuration
    // directory.
    QString xfcePath(const QTemporaryDir &dir) const {
        return dir.filePath("xfce4/xfconf/xfce-perchannel-xml/xfce4-keyboard-shortcuts.xml");
    }

private slots:
    // The environment is set before anything is read, since GLib chooses its backend once per
    // process and the configuration folders are looked up through these variables.
    void initTestCase() {
        if (!X11Connection::shared())
            QSKIP("needs an X display");
        qputenv("GSETTINGS_BACKEND", "memory");
        qputenv("XDG_CONFIG_HOME", m_home.path().toUtf8());
        qputenv("XDG_CONFIG_DIRS", m_system.path().toUtf8());
        // The desktops' own schemas as Debian installs them, their defaults read from memory.
        for (const char *id : {"org.gnome.desktop.wm.keybindings", "org.gnome.settings-daemon.plugins.media-keys",
                               "org.cinnamon.desktop.keybindings.wm", "org.mate.Marco.global-keybindings"})
            QVERIFY2(!DesktopKeyBindings::gsettingsAccelerators({QString::fromLatin1(id)}).isEmpty(),
                     qPrintable(QString::fromLatin1(id) + " is not installed (scripts/bootstrap installs it)"));
        // KDE's file exists only in the user's folder, the Xfce channel in both.
        QVERIFY(write(m_home.filePath("kglobalshortcutsrc"), kdeShortcuts));
        QVERIFY(write(xfcePath(m_system), xfceDefaults));
        QVERIFY(write(xfcePath(m_home), xfceUser));
    }
    // Runs after each data row too, so no row inherits the desktop of the one before.
    void cleanup() { qunsetenv("XDG_CURRENT_DESKTOP"); }

    // "taken" must be in the registrar's list and "free" must not; other entries are allowed,
    // because the installed schemas hold many more. Only an empty "taken" asks for an entirely
    // empty list.
    void onlyTheRunningDesktopsShortcuts_data() {
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<QList<SystemHotKey>>("taken");
        QTest::addColumn<QList<SystemHotKey>>("free");
        QTest::newRow("GNOME") << "GNOME" << QList{shiftSuperHome, controlAltLeft, volumeUp} << QList{superAltK};
        // The variable may hold several names separated by colons; GNOME must be found among them.
        QTest::newRow("GNOME in a list") << "ubuntu:GNOME" << QList{shiftSuperHome} << QList{superAltK};
        QTest::newRow("Cinnamon") << "X-Cinnamon" << QList{controlAltLeft, volumeUp} << QList{shiftSuperHome};
        QTest::newRow("MATE") << "MATE" << QList{controlAltLeft, volumeUp} << QList{shiftSuperHome};
        // Both taken keys come from the first field of a line in the written file: Meta+Alt+K and
        // Volume Up.
        QTest::newRow("KDE") << "KDE" << QList{superAltK, volumeUp} << QList{shiftSuperHome, controlAltLeft};
        // These two come from different files: Control+Alt+Left from the system's window manager
        // defaults, volume up from the user's custom commands.
        QTest::newRow("Xfce") << "XFCE" << QList{controlAltLeft, volumeUp} << QList{shiftSuperHome, superAltK};
        QTest::newRow("another desktop") << "LXQt" << QList<SystemHotKey>{}
                                         << QList{shiftSuperHome, controlAltLeft, volumeUp};
        QTest::newRow("no desktop named") << "" << QList<SystemHotKey>{} << QList{shiftSuperHome, controlAltLeft};
    }
    // Read through the registrar, as the hot keys' check reads them.
    void onlyTheRunningDesktopsShortcuts() {
        QFETCH(QString, desktop);
        QFETCH(QList<SystemHotKey>, taken);
        QFETCH(QList<SystemHotKey>, free);
        // The rows run in one process and expect different lists, so the registrar has to look at
        // the variable on each call and not keep its first answer.
        qputenv("XDG_CURRENT_DESKTOP", desktop.toUtf8());
        const HotKeyRegistrar::SystemHotKeys system = HotKeyRegistrar::system().copySymbolicHotKeys();
        QCOMPARE(system.status, 0);
        QVERIFY(system.list);
        for (const SystemHotKey &hotKey : taken)
            QVERIFY2(system.list->contains(hotKey), qPrintable(QString::number(hotKey.keyCode)));
        for (const SystemHotKey &hotKey : free)
            QVERIFY2(!system.list->contains(hotKey), qPrintable(QString::number(hotKey.keyCode)));
        // A desktop that is not known still succeeds with status 0 and a list that is present but
        // empty, which differs from having no list.
        if (taken.isEmpty())
            QVERIFY(system.list->isEmpty());
    }

    // Only the first of the comma-separated fields counts, the current shortcut. "none" and an
    // empty field give nothing, so mute is absent although its default is Volume Mute. The \t in
    // the microphone's field separates two shortcuts of one action, which become two entries, and
    // the friendly names are left out.
    void kdesCurrentShortcuts() {
        QCOMPARE(DesktopKeyBindings::kdeShortcuts(m_home.filePath("kglobalshortcutsrc")),
                 (QStringList{"Meta+Alt+K", "Volume Down", "Volume Up", "Microphone Mute", "Meta+Volume Mute"}));
        // A file that does not exist reads as having no shortcuts.
        QVERIFY(DesktopKeyBindings::kdeShortcuts(m_home.filePath("missing")).isEmpty());
    }

    // KDE joins the parts with plus signs, and a key's name may contain a space, as in "Volume
    // Up". The mask bits are those of the other desktops: Ctrl+Shift is 0x1000 + 0x200 = 0x1200.
    void kdeShortcutsInTheKeyCodeSpace_data() {
        QTest::addColumn<QString>("shortcut");
        QTest::addColumn<std::optional<SystemHotKey>>("hotKey");
        QTest::newRow("meta alt k") << "Meta+Alt+K" << std::optional(superAltK);
        QTest::newRow("ctrl shift tab") << "Ctrl+Shift+Tab" << std::optional(SystemHotKey{true, 48, 0x1200});
        QTest::newRow("a key alone") << "Volume Up" << std::optional(volumeUp);
        // A sequence of two chords cannot be expressed as one key code with one mask, so it gives
        // no hot key, not just its first half.
        QTest::newRow("two chords") << "Meta+K, Meta+L" << std::optional<SystemHotKey>();
        QTest::newRow("no such key") << "Meta+Nonsense" << std::optional<SystemHotKey>();
        QTest::newRow("empty") << "" << std::optional<SystemHotKey>();
    }
    void kdeShortcutsInTheKeyCodeSpace() {
        QFETCH(QString, shortcut);
        QFETCH(std::optional<SystemHotKey>, hotKey);
        QCOMPARE(DesktopKeyBindings::parseKDE(shortcut), hotKey);
    }

    void xfcesCustomSetOverridesItsDefaults_data() {
        QTest::addColumn<bool>("userFile");
        QTest::addColumn<QStringList>("accelerators");
        // The user's custom commands replace the default commands; the window manager's defaults stay.
        QTest::newRow("user's and system's")
            << true << QStringList{"<Super>t", "XF86AudioRaiseVolume", "<Primary><Alt>Left"};
        // Within a set the order is not the file's: Alt+F2 comes before Control+Alt+T, though it
        // is written after it. The startup-notify property nested in the Alt+F2 entry is not taken
        // for a shortcut.
        QTest::newRow("system's only") << false << QStringList{"<Alt>F2", "<Primary><Alt>t", "<Primary><Alt>Left"};
    }
    void xfcesCustomSetOverridesItsDefaults() {
        QFETCH(bool, userFile);
        QFETCH(QStringList, accelerators);
        // The user's file goes ahead of the system's, the precedence XDG gives the user's
        // configuration folder.
        QStringList files{xfcePath(m_system)};
        if (userFile)
            files.prepend(xfcePath(m_home));
        QCOMPARE(DesktopKeyBindings::xfceAccelerators(files), accelerators);
    }

    // The text breaks off inside a tag, after a group has been opened. The reader must end there
    // with an empty list.
    void anXfceChannelThatIsNoXML() {
        QTemporaryDir dir;
        QVERIFY(write(dir.filePath("broken.xml"), "<channel><property name=\"commands\"><property"));
        QVERIFY(DesktopKeyBindings::xfceAccelerators({dir.filePath("broken.xml")}).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestDesktopShortcuts)
#include "tst_DesktopShortcuts.moc"
