/*
 * Finds an application bundle on disk and answers questions about it from its Info.json. The
 * constructor makes the folder absolute and reads the dictionary once; look-ups then use that
 * copy. main() works out the running program's bundle on first use and keeps it for the rest of
 * the process, while the localized look-up reads its files again on each call.
 */
#include "Platform/Bundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLocale>

namespace halvorane {

namespace {

std::optional<QJsonObject> readJsonObject(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    // Text that does not parse gives a null document, so broken JSON and a top-level array end
    // here alike.
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

QString runningExecutable() {
    // applicationFilePath() needs the application object; before there is one, the kernel's link
    // to the running binary is followed instead.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

} // namespace

Bundle::Bundle(const QString &bundlePath) : m_path(QDir(bundlePath).absolutePath()) {
    if (auto info = readJsonObject(m_path + QStringLiteral("/Info.json"))) {
        m_info = *info;
        m_hasInfo = true;
    }
}

const Bundle &Bundle::main() {
    static const Bundle bundle = [] {
        const QFileInfo executable(runningExecutable());
        const QDir binDir = executable.absoluteDir();
        // For "/opt/Halvorane.app/bin/x", binDir is "/opt/Halvorane.app/bin" and the candidate
        // "/opt/Halvorane.app". Both the name "bin" and an Info.json are required, so a program in
        // "/usr/bin" does not take "/usr" for its bundle.
        const QString candidate = QFileInfo(binDir.absolutePath()).absolutePath();
        if (binDir.dirName() == QLatin1String("bin") && QFileInfo::exists(candidate + QStringLiteral("/Info.json")))
            return Bundle(candidate);
        Bundle bare;
        bare.m_path = binDir.absolutePath();
        bare.m_bareExecutable = executable.absoluteFilePath();
        return bare;
    }();
    return bundle;
}

QString Bundle::pathExtension() const { return QFileInfo(m_path).suffix(); }

QJsonValue Bundle::localizedInfoValue(const QString &key) const {
    // The languages come in order of preference; a file that lacks the key does not end the
    // search.
    for (const QString &language : QLocale().uiLanguages()) {
        const QString path = resourcesPath() + QLatin1Char('/') + language + QStringLiteral(".lproj/InfoPlist.json");
        if (auto localized = readJsonObject(path); localized && localized->contains(key))
            return localized->value(key);
    }
    return m_info.value(key);
}

std::optional<QString> Bundle::bundleIdentifier() const {
    const QJsonValue value = m_info.value(QStringLiteral("CFBundleIdentifier"));
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<QString> Bundle::executablePath() const {
    // Set only by main() for a bare executable, which has no dictionary to name its file.
    if (m_bareExecutable)
        return m_bareExecutable;
    const QJsonValue name = m_info.value(QStringLiteral("CFBundleExecutable"));
    if (!name.isString())
        return std::nullopt;
    return m_path + QStringLiteral("/bin/") + name.toString();
}

QString Bundle::resourcesPath() const { return m_path + QStringLiteral("/Resources"); }

} // namespace halvorane
