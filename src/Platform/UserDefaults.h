#pragma once
// The program's settings: named values kept in an INI file in the XDG config folder (QSettings).
// Data values (JSON documents) are stored as bytes. A key is taken whole: "/" and "\" in it are
// escaped so that a key built from a TV's udn is never split into groups.
// The file and its folder are this user's only (0600, 0700). Main thread only, like the stores
// that own it.

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QVariant>
#include <optional>

namespace halvorane {

class UserDefaults {
public:
    // Settings kept in the given file (tests use a file in a temporary folder).
    explicit UserDefaults(const QString &filePath);

    // The program's settings: "Halvorane/Halvorane.conf" in $XDG_CONFIG_HOME (else ~/.config).
    static UserDefaults &standard();

    QString filePath() const { return m_settings.fileName(); }

    bool contains(const QString &key) const;
    // The stored value, whatever its type; invalid when nothing is stored.
    QVariant value(const QString &key) const;
    // A value stored as bytes (`setData`); none for nothing or another type.
    std::optional<QByteArray> data(const QString &key) const;
    // A value stored as a string; none for nothing or another type.
    std::optional<QString> string(const QString &key) const;
    // A value stored as a Boolean, also one written by hand as "true" or "false".
    std::optional<bool> boolean(const QString &key) const;

    // Each write reaches the file before it returns; the answer says whether it did. A value equal
    // to the stored one leaves the file as it is.
    bool setValue(const QString &key, const QVariant &value);
    bool setData(const QString &key, const QByteArray &data) { return setValue(key, data); }
    void setString(const QString &key, const QString &text) { setValue(key, text); }
    void setBoolean(const QString &key, bool on) { setValue(key, on); }
    void remove(const QString &key);

    // The key as written in the file: "%", "/" and "\" percent-escaped.
    static QString storedKey(const QString &key);

private:
    void sync();

    QSettings m_settings;
};

} // namespace halvorane
