#pragma once
// The application bundle: the folder "Halvorane.app/" holding "bin/<executable>", "Info.json" (the
// info dictionary) and "Resources/". A program started as a bare executable has a bundle too: its
// own folder, without an info dictionary.

#include <QJsonObject>
#include <QString>
#include <QVariant>
#include <optional>

namespace halvorane {

class Bundle {
public:
    // Reads the bundle at a folder; a folder without a readable "Info.json" has no info dictionary.
    explicit Bundle(const QString &bundlePath);

    // The bundle of the running program: the ".app" folder two levels above the executable when
    // that folder holds "Info.json", otherwise the executable's own folder.
    static const Bundle &main();

    // The bundle's folder ("bundle URL"), absolute, without a trailing slash.
    const QString &bundlePath() const { return m_path; }
    // The folder's name extension, such as "app"; empty when it has none.
    QString pathExtension() const;

    bool hasInfoDictionary() const { return m_hasInfo; }
    // The raw info dictionary; empty when the bundle has none.
    const QJsonObject &infoDictionary() const { return m_info; }
    // The value for a key from the localized info dictionary
    // ("Resources/<language>.lproj/InfoPlist.json" for the user's first matching language),
    // falling back to the raw dictionary.
    QJsonValue localizedInfoValue(const QString &key) const;

    std::optional<QString> bundleIdentifier() const;
    // The executable file ("executable URL"): "bin/" plus "CFBundleExecutable" inside a bundle;
    // absent when the info dictionary names none.
    std::optional<QString> executablePath() const;
    QString resourcesPath() const;

private:
    Bundle() = default;

    QString m_path;
    QJsonObject m_info;
    bool m_hasInfo = false;
    std::optional<QString> m_bareExecutable;
};

} // namespace halvorane
