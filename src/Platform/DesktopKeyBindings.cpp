#include "Platform/DesktopKeyBindings.h"

#include "Platform/VirtualKeys.h"
#include "Platform/X11Connection.h"

#include <QMap>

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
    return names.value(name.toLower());
}

void appendBindings(GVariant *value, QStringList &into) {
    const auto take = [&into](const char *text) {
        const QString binding = QString::fromUtf8(text).trimmed();
        if (!binding.isEmpty() && binding != QLatin1String("disabled"))
            into.append(binding);
    };
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
        take(g_variant_get_string(value, nullptr));
    } else if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING_ARRAY)) {
        gsize count = 0;
        const gchar **strings = g_variant_get_strv(value, &count);
        for (gsize i = 0; i < count; ++i)
            take(strings[i]);
        g_free(strings);
    }
}

void appendSchema(GSettingsSchemaSource *source, const QString &id, QStringList &into) {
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

} // namespace

const QStringList &DesktopKeyBindings::schemas() {
    static const QStringList ids{
        QStringLiteral("org.gnome.desktop.wm.keybindings"),
        QStringLiteral("org.gnome.mutter.keybindings"),
        QStringLiteral("org.gnome.shell.keybindings"),
        QStringLiteral("org.gnome.settings-daemon.plugins.media-keys"),
        QStringLiteral("org.cinnamon.desktop.keybindings.wm"),
        QStringLiteral("org.cinnamon.desktop.keybindings.media-keys"),
        QStringLiteral("org.mate.Marco.global-keybindings"),
        QStringLiteral("org.mate.Marco.window-keybindings"),
        QStringLiteral("org.mate.SettingsDaemon.plugins.media-keys"),
    };
    return ids;
}

QStringList DesktopKeyBindings::accelerators() {
    QStringList bindings;
    GSettingsSchemaSource *source = g_settings_schema_source_get_default();
    if (!source)
        return bindings;
    for (const QString &id : schemas())
        appendSchema(source, id, bindings);
    return bindings;
}

std::optional<SystemHotKey> DesktopKeyBindings::parse(const QString &accelerator) {
    X11Connection *x = X11Connection::shared();
    if (!x)
        return std::nullopt;
    SystemHotKey hotKey;
    QStringView rest(accelerator);
    while (rest.startsWith(u'<')) {
        const qsizetype end = rest.indexOf(u'>');
        if (end < 0)
            return std::nullopt;
        hotKey.modifiers |= modifierNamed(rest.mid(1, end - 1).toString());
        rest = rest.mid(end + 1);
    }
    const KeySym keysym = XStringToKeysym(rest.toLatin1().constData());
    const int keycode = keysym == NoSymbol ? 0 : XKeysymToKeycode(x->display(), keysym);
    if (keycode == 0)
        return std::nullopt;
    hotKey.keyCode = VirtualKeys::keyCodeOfXKeycode(keycode);
    if (hotKey.keyCode == VirtualKey::unknown)
        return std::nullopt;
    return hotKey;
}

} // namespace halvorane
