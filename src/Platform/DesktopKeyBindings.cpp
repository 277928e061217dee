/*
 * Collects the shortcuts a desktop has assigned and turns them into key codes with modifier masks.
 * The desktop picks the source: GSettings schemas, KDE's shortcut file or Xfce's channel files.
 * Each source first yields plain text, which one of two parsers then converts: Qt's key sequences
 * for KDE, X keysyms for the rest. Text that does not parse is dropped, so the gatherers may pass
 * on strings that are no shortcuts. The result is a snapshot; later changes need a new call.
 */
#include "Platform/DesktopKeyBindings.h"

#include "Platform/VirtualKeys.h"
#include "Platform/X11Connection.h"

#include <QFile>
#include <QKeySequence>
#include <QMap>
#include <QStandardPaths>
#include <QTextStream>
#include <QXmlStreamReader>

#include <X11/Xlib.h>
// GIO names a struct field "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

namespace halvorane {

namespace {

// The modifiers of an accelerator by their names in angle brackets, in any letter case.
quint32 modifierNamed(const QString &name) {
    static const QMap<QString, quint32> names{
        {QStringLiteral("shift"), ModifierMask::shift},     {QStringLiteral("control"), ModifierMask::control},
        {QStringLiteral("ctrl"), ModifierMask::control},    {QStringLiteral("ctl"), ModifierMask::control},
        {QStringLiteral("primary"), ModifierMask::control}, {QStringLiteral("alt"), ModifierMask::option},
        {QStringLiteral("mod1"), ModifierMask::option},     {QStringLiteral("super"), ModifierMask::command},
        {QStringLiteral("mod4"), ModifierMask::command},    {QStringLiteral("meta"), ModifierMask::command},
        {QStringLiteral("hyper"), ModifierMask::command},
    };
    // An unlisted name gives 0, so an unknown modifier is ignored and the rest of the accelerator
    // still counts.
    return names.value(name.toLower());
}

void appendBindings(GVariant *value, QStringList &into) {
    // An empty string or "disabled" marks an action without a key.
    const auto take = [&into](const char *text) {
        const QString binding = QString::fromUtf8(text).trimmed();
        if (!binding.isEmpty() && binding != QLatin1String("disabled"))
            into.append(binding);
    };
    // A schema can also hold keys of other types, such as booleans; those fall through and add
    // nothing.
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
        take(g_variant_get_string(value, nullptr));
    } else if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING_ARRAY)) {
        gsize count = 0;
        const gchar **strings = g_variant_get_strv(value, &count);
        for (gsize i = 0; i < count; ++i)
            take(strings[i]);
        // Frees just the array: the strings belong to the variant, which the caller releases, and
        // have been copied by now.
        g_free(strings);
    }
}

void appendSchema(GSettingsSchemaSource *source, const QString &id, QStringList &into) {
    // TRUE searches the parent sources too. Looking the schema up first matters because GIO aborts
    // the program when settings are opened by the name of a schema that is not installed.
    GSettingsSchema *schema = g_settings_schema_source_lookup(source, id.toUtf8().constData(), TRUE);
    if (!schema)
        return;
    if (g_settings_schema_get_path(schema)) { // a relocatable schema holds no bindings of its own
        GSettings *settings = g_settings_new_full(schema, nullptr, nullptr);
        gchar **keys = g_settings_schema_list_keys(schema);
        QList<QByteArray> names;
        for (gchar **key = keys; key && *key; ++key)
            names.append(*key);
        g_strfreev(keys);
        // Gives the result an order that does not depend on how GIO lists the keys.
        std::sort(names.begin(), names.end());
        for (const QByteArray &name : std::as_const(names)) {
            GVariant *value = g_settings_get_value(settings, name.constData());
            appendBindings(value, into);
            g_variant_unref(value);
        }
        g_object_unref(settings);
    }
    g_settings_schema_unref(schema);
}

// The values of a kglobalshortcutsrc entry: "current,default,friendly name"; the current field
// holds the shortcuts, separated by a tab that the file writes as a backslash and a "t".
QStringList currentKDEShortcuts(const QString &value) {
    QStringList shortcuts;
    // For `Meta+L\tScreensaver,Meta+L,Lock` the current field is `Meta+L\tScreensaver`, which
    // splits into "Meta+L" and "Screensaver".
    const QString current = value.section(QLatin1Char(','), 0, 0);
    for (const QString &each : current.split(QStringLiteral("\\t"))) {
        const QString shortcut = each.trimmed();
        if (!shortcut.isEmpty() && shortcut != QLatin1String("none"))
            shortcuts.append(shortcut);
    }
    return shortcuts;
}

// The string properties of an xfconf channel file by their paths ("/commands/custom/<Alt>F2").
void readChannel(const QString &filePath, QMap<QString, QString> &into) {
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return;
    QXmlStreamReader xml(&file);
    QStringList path;
    // The path is a stack of the open property elements: a start pushes its name and an end pops
    // it, so nested names join into a full path. Malformed XML ends the loop, and what was read
    // before it stays.
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("property")) {
            const QXmlStreamAttributes attributes = xml.attributes();
            path.append(attributes.value(QLatin1String("name")).toString());
            // Inserting replaces an earlier value at the same path, so the file read last wins. A
            // property without a value is stored as empty text.
            into.insert(QLatin1Char('/') + path.join(QLatin1Char('/')),
                        attributes.value(QLatin1String("value")).toString());
        } else if (xml.isEndElement() && xml.name() == QLatin1String("property") && !path.isEmpty()) {
            path.removeLast();
        }
    }
}

} // namespace

const QStringList &DesktopKeyBindings::schemas(Desktop desktop) {
    static const QStringList gnome{
        QStringLiteral("org.gnome.desktop.wm.keybindings"),
        QStringLiteral("org.gnome.mutter.keybindings"),
        QStringLiteral("org.gnome.shell.keybindings"),
        QStringLiteral("org.gnome.settings-daemon.plugins.media-keys"),
    };
    static const QStringList cinnamon{
        QStringLiteral("org.cinnamon.desktop.keybindings.wm"),
        QStringLiteral("org.cinnamon.muffin.keybindings"),
        QStringLiteral("org.cinnamon.desktop.keybindings.media-keys"),
    };
    static const QStringList mate{
        QStringLiteral("org.mate.Marco.global-keybindings"),
        QStringLiteral("org.mate.Marco.window-keybindings"),
        QStringLiteral("org.mate.SettingsDaemon.plugins.media-keys"),
    };
    static const QStringList none;
    // KDE and Xfce get an empty list because their shortcuts are read from files instead.
    switch (desktop) {
    case Desktop::gnome: return gnome;
    case Desktop::cinnamon: return cinnamon;
    case Desktop::mate: return mate;
    case Desktop::kde:
    case Desktop::xfce:
    case Desktop::other: break;
    }
    return none;
}

QStringList DesktopKeyBindings::gsettingsAccelerators(const QStringList &schemaIds) {
    QStringList bindings;
    // Null when no schemas are installed at all; the result is then empty.
    GSettingsSchemaSource *source = g_settings_schema_source_get_default();
    if (!source)
        return bindings;
    for (const QString &id : schemaIds)
        appendSchema(source, id, bindings);
    return bindings;
}

QStringList DesktopKeyBindings::kdeShortcuts(const QString &filePath) {
    // KConfig's format, not QSettings' INI: values are plain text with KConfig's escapes, no lists.
    QStringList shortcuts;
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return shortcuts;
    QTextStream lines(&file);
    while (!lines.atEnd()) {
        const QString line = lines.readLine().trimmed();
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Skips group headers, which may themselves contain "=", comments, lines without a key
        // name, and "_k_" entries, which hold the file's own data rather than shortcuts.
        if (line.startsWith(QLatin1Char('[')) || line.startsWith(QLatin1Char('#')) || equals <= 0 ||
            line.startsWith(QLatin1String("_k_")))
            continue;
        shortcuts += currentKDEShortcuts(line.mid(equals + 1));
    }
    return shortcuts;
}

QStringList DesktopKeyBindings::xfceAccelerators(const QStringList &filePaths) {
    QMap<QString, QString> properties;
    for (auto path = filePaths.crbegin(); path != filePaths.crend(); ++path) // the user's read last, over the rest
        readChannel(*path, properties);
    QStringList accelerators;
    for (const char *provider : {"commands", "xfwm4"}) {
        const QString base = QLatin1Char('/') + QLatin1String(provider);
        // The custom set replaces the default one as a whole, separately for commands and window
        // manager. With "/commands/custom/override" at "true", "/commands/custom/<Alt>F2" yields
        // "<Alt>F2" and nothing under "/commands/default/" counts.
        const bool custom = properties.value(base + QLatin1String("/custom/override")) == QLatin1String("true");
        const QString prefix = base + (custom ? QLatin1String("/custom/") : QLatin1String("/default/"));
        for (auto property = properties.cbegin(); property != properties.cend(); ++property) {
            const QString name = property.key().mid(prefix.size());
            // A further slash means a property nested below an accelerator, not a binding. An
            // empty value means that nothing is assigned to the key. The name cut out above has a
            // meaning just when the prefix matches, which is tested here first.
            if (property.key().startsWith(prefix) && !name.contains(QLatin1Char('/')) &&
                name != QLatin1String("override") && !property.value().isEmpty())
                accelerators.append(name);
        }
    }
    return accelerators;
}

QList<SystemHotKey> DesktopKeyBindings::hotKeys(Desktop desktop) {
    QList<SystemHotKey> list;
    // Takes either parser, keeps the source's order and does not remove duplicates.
    const auto add = [&list](const QStringList &shortcuts, auto parser) {
        for (const QString &shortcut : shortcuts)
            if (const std::optional<SystemHotKey> hotKey = parser(shortcut))
                list.append(*hotKey);
    };
    switch (desktop) {
    case Desktop::gnome:
    case Desktop::cinnamon:
    case Desktop::mate: add(gsettingsAccelerators(schemas(desktop)), parse); break;
    case Desktop::kde:
        add(kdeShortcuts(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                         QLatin1String("/kglobalshortcutsrc")),
            parseKDE);
        break;
    case Desktop::xfce:
        // Finds the user's file and the system-wide ones, the user's first; the reader goes
        // through them backwards to let the user's win.
        add(xfceAccelerators(QStandardPaths::locateAll(
                QStandardPaths::GenericConfigLocation,
                QStringLiteral("xfce4/xfconf/xfce-perchannel-xml/xfce4-keyboard-shortcuts.xml"))),
            parse);
        break;
    case Desktop::other: break;
    }
    return list;
}

std::optional<SystemHotKey> DesktopKeyBindings::parseKDE(const QString &shortcut) {
    const QKeySequence sequence = QKeySequence::fromString(shortcut, QKeySequence::PortableText);
    // Refuses empty text and sequences of several strokes: "Ctrl+K, Ctrl+C" counts 2 and has no
    // single hot key.
    if (sequence.count() != 1)
        return std::nullopt;
    const QKeyCombination combination = sequence[0];
    // The keypad flag goes along because Qt gives a keypad digit the same key value as the digit
    // in the main row.
    const quint16 keyCode =
        VirtualKeys::keyCode(int(combination.key()), combination.keyboardModifiers().testFlag(Qt::KeypadModifier));
    if (keyCode == VirtualKey::unknown)
        return std::nullopt;
    return SystemHotKey{true, keyCode, VirtualKeys::modifierMask(combination.keyboardModifiers())};
}

std::optional<SystemHotKey> DesktopKeyBindings::parse(const QString &accelerator) {
    // Names become key codes through the X server's keyboard map, so without an X connection no
    // accelerator can be parsed.
    X11Connection *x = X11Connection::shared();
    if (!x)
        return std::nullopt;
    SystemHotKey hotKey;
    QStringView rest(accelerator);
    // Takes one bracketed modifier off the front each time round: "<Primary><Alt>t" adds control
    // and leaves "<Alt>t", then adds option and leaves "t". A bracket that is not closed rejects
    // the whole text.
    while (rest.startsWith(u'<')) {
        const qsizetype end = rest.indexOf(u'>');
        if (end < 0)
            return std::nullopt;
        hotKey.modifiers |= modifierNamed(rest.mid(1, end - 1).toString());
        rest = rest.mid(end + 1);
    }
    // Keysym names are case-sensitive, unlike the modifiers. A text of modifiers alone leaves an
    // empty name, which gives NoSymbol and so no hot key.
    const KeySym keysym = XStringToKeysym(rest.toLatin1().constData());
    // Zero also comes back for a valid keysym that no key of the current keyboard map produces, so
    // the result depends on the layout in use.
    const int keycode = keysym == NoSymbol ? 0 : XKeysymToKeycode(x->display(), keysym);
    if (keycode == 0)
        return std::nullopt;
    hotKey.keyCode = VirtualKeys::keyCodeOfXKeycode(keycode);
    if (hotKey.keyCode == VirtualKey::unknown)
        return std::nullopt;
    return hotKey;
}

} // namespace halvorane
