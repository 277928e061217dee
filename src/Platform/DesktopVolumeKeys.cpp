/*
 * Chooses by desktop how the volume and mute keys are freed, and carries it out. The step is
 * either to look up a settings page by its desktop entry id and launch it through GIO, or to empty
 * GNOME's media-key settings. Removal answers the old values as JSON, which the caller has to keep
 * and hand back for the restore, as no state is held here. Both directions look up the schema and
 * test each key before touching it, since GSettings ends the process on a schema or key that is
 * not installed.
 */
#include "Platform/DesktopVolumeKeys.h"

#include <QJsonArray>

// GIO names a struct field "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#pragma pop_macro("signals")

namespace halvorane {

namespace {

constexpr const char *gnomeSchema = "org.gnome.settings-daemon.plugins.media-keys";

// The media-key settings of GNOME, or none when the schema is not installed.
GSettings *gnomeSettings() {
    GSettingsSchemaSource *source = g_settings_schema_source_get_default();
    GSettingsSchema *schema = source ? g_settings_schema_source_lookup(source, gnomeSchema, TRUE) : nullptr;
    if (!schema)
        return nullptr;
    // The settings object holds its own reference to the schema, so the one from the lookup is
    // released right after; the caller owns the settings and must unref them.
    GSettings *settings = g_settings_new_full(schema, nullptr, nullptr);
    g_settings_schema_unref(schema);
    return settings;
}

bool hasKey(GSettings *settings, const QByteArray &key) {
    GSettingsSchema *schema = nullptr;
    // g_object_get hands out a new reference to the schema, which is why it is released below.
    g_object_get(settings, "settings-schema", &schema, nullptr);
    const bool has = schema && g_settings_schema_has_key(schema, key.constData());
    if (schema)
        g_settings_schema_unref(schema);
    return has;
}

} // namespace

DesktopVolumeKeys::Step DesktopVolumeKeys::step(Desktop desktop) {
    switch (desktop) {
    case Desktop::gnome: return Step::removeBindings;
    case Desktop::cinnamon:
    case Desktop::mate:
    case Desktop::kde:
    case Desktop::xfce: return Step::openSettings;
    case Desktop::other: break;
    }
    return Step::none;
}

QString DesktopVolumeKeys::settingsApplication(Desktop desktop) {
    switch (desktop) {
    case Desktop::cinnamon: return QStringLiteral("cinnamon-settings-keyboard.desktop");
    case Desktop::mate: return QStringLiteral("mate-keybinding.desktop");
    case Desktop::kde: return QStringLiteral("kcm_keys.desktop");
    case Desktop::xfce: return QStringLiteral("panel-preferences.desktop");
    case Desktop::gnome:
    case Desktop::other: break;
    }
    return {};
}

bool DesktopVolumeKeys::openSettings(Desktop desktop) {
    const QString id = settingsApplication(desktop);
    if (id.isEmpty())
        return false;
    GDesktopAppInfo *info = g_desktop_app_info_new(id.toUtf8().constData());
    if (!info)
        return false;
    const bool launched = g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, nullptr);
    g_object_unref(info);
    return launched;
}

const QStringList &DesktopVolumeKeys::gnomeKeys() {
    static const QStringList keys = [] {
        QStringList names;
        // Each name is followed by its fixed twin, which gives 16 keys: volume-down,
        // volume-down-static, volume-mute and so on.
        for (const char *name : {"volume-down", "volume-mute", "volume-up", "volume-down-quiet", "volume-mute-quiet",
                                 "volume-up-quiet", "volume-down-precise", "volume-up-precise"})
            names << QLatin1String(name) << QLatin1String(name) + QLatin1String("-static");
        return names;
    }();
    return keys;
}

QJsonObject DesktopVolumeKeys::removeGnomeBindings() {
    QJsonObject old;
    // Called again after a removal, this finds the keys empty and answers an empty object, so the
    // first answer is the one to keep.
    GSettings *settings = gnomeSettings();
    if (!settings)
        return old;
    for (const QString &key : gnomeKeys()) {
        const QByteArray name = key.toUtf8();
        if (!hasKey(settings, name))
            continue;
        gchar **values = g_settings_get_strv(settings, name.constData());
        QJsonArray bindings;
        for (gchar **value = values; value && *value; ++value)
            if (**value)
                bindings.append(QString::fromUtf8(*value));
        g_strfreev(values);
        // A key that bound nothing is neither recorded nor written.
        if (bindings.isEmpty())
            continue;
        old.insert(key, bindings);
        // A list of just the terminator stores "no binding"; resetting the key would bring the
        // schema's default accelerator back.
        const gchar *const empty[] = {nullptr};
        g_settings_set_strv(settings, name.constData(), empty);
    }
    // GSettings queues its writes; this waits until they have reached the backend.
    g_settings_sync();
    g_object_unref(settings);
    return old;
}

void DesktopVolumeKeys::restoreGnomeBindings(const QJsonObject &bindings) {
    GSettings *settings = gnomeSettings();
    if (!settings)
        return;
    for (auto entry = bindings.constBegin(); entry != bindings.constEnd(); ++entry) {
        const QByteArray name = entry.key().toUtf8();
        // Names outside the known list are passed over, so the kept data cannot write to another
        // setting.
        if (!gnomeKeys().contains(entry.key()) || !hasKey(settings, name))
            continue;
        // These byte arrays own the text that the pointer list below refers to, so they must live
        // until the write is done.
        QList<QByteArray> values;
        for (const QJsonValue &value : entry.value().toArray())
            values.append(value.toString().toUtf8());
        QList<const gchar *> strings;
        for (const QByteArray &value : std::as_const(values))
            strings.append(value.constData());
        strings.append(nullptr);
        g_settings_set_strv(settings, name.constData(), strings.constData());
    }
    g_settings_sync();
    g_object_unref(settings);
}

} // namespace halvorane
