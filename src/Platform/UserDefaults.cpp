#include "Platform/UserDefaults.h"

#include "Platform/PrivateFiles.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace halvorane {

UserDefaults::UserDefaults(const QString &filePath) : m_settings(filePath, QSettings::IniFormat) {
    // Settings written before they were made private.
    PrivateFiles::tighten(QFileInfo(filePath).path());
    PrivateFiles::tighten(filePath);
}

UserDefaults &UserDefaults::standard() {
    static UserDefaults defaults(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                                 QStringLiteral("/Halvorane/Halvorane.conf"));
    return defaults;
}

QString UserDefaults::storedKey(const QString &key) {
    QString stored;
    stored.reserve(key.size());
    for (const QChar c : key) {
        if (c == u'%')
            stored += QStringLiteral("%25");
        else if (c == u'/')
            stored += QStringLiteral("%2F");
        else if (c == u'\\')
            stored += QStringLiteral("%5C");
        else
            stored += c;
    }
    return stored;
}

bool UserDefaults::contains(const QString &key) const { return m_settings.contains(storedKey(key)); }

QVariant UserDefaults::value(const QString &key) const { return m_settings.value(storedKey(key)); }

std::optional<QByteArray> UserDefaults::data(const QString &key) const {
    const QVariant stored = value(key);
    if (stored.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    return stored.toByteArray();
}

std::optional<QString> UserDefaults::string(const QString &key) const {
    const QVariant stored = value(key);
    if (stored.typeId() != QMetaType::QString)
        return std::nullopt;
    return stored.toString();
}

std::optional<bool> UserDefaults::boolean(const QString &key) const {
    const QVariant stored = value(key);
    if (stored.typeId() == QMetaType::Bool)
        return stored.toBool();
    const QString text = stored.toString();
    if (text == u"true")
        return true;
    if (text == u"false")
        return false;
    return std::nullopt;
}

bool UserDefaults::setValue(const QString &key, const QVariant &value) {
    // The value the file already holds is not written again: each write rewrites the whole file and
    // waits for the disk, on the main thread, and some values are set again on every volume key.
    if (m_settings.status() == QSettings::NoError && m_settings.value(storedKey(key)) == value)
        return true;
    m_settings.setValue(storedKey(key), value);
    sync();
    return m_settings.status() == QSettings::NoError;
}

void UserDefaults::remove(const QString &key) {
    m_settings.remove(storedKey(key));
    sync();
}

void UserDefaults::sync() {
    // Made private before the first write: each write replaces the file and keeps its mode.
    const QString file = m_settings.fileName();
    if (PrivateFiles::makeFolder(QFileInfo(file).path()))
        PrivateFiles::makeFile(file);
    m_settings.sync();
}

} // namespace halvorane
