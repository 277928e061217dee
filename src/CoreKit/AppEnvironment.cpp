/*
 * Gathers the facts about the running program into one value and formats them as a line for the
 * log. make() reads the bundle, the process environment and the executable's file date once;
 * launchSummary() later adds the system, architecture and process id, which it asks for when
 * called. Missing bundle entries become placeholder text, so building the value does not stop on
 * an incomplete bundle.
 */
#include "CoreKit/AppEnvironment.h"

#include "CoreKit/LogChannel.h"
#include "CoreKit/LogTimestamp.h"
#include "Platform/Bundle.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonValue>
#include <QSysInfo>
#include <QtGlobal>

namespace halvorane {

QString EditionInfo::rawValue(Edition edition) {
    return edition == Edition::appStore ? QStringLiteral("appStore") : QStringLiteral("direct");
}

// Compares with rawValue() of each case, so both directions share one spelling. The match is
// exact: "appStore" is found, "appstore" gives nullopt.
std::optional<Edition> EditionInfo::fromRawValue(const QString &raw) {
    for (Edition edition : allCases())
        if (rawValue(edition) == raw)
            return edition;
    return std::nullopt;
}

QString EditionInfo::displayName(Edition edition) {
    return edition == Edition::appStore ? QStringLiteral("App Store") : QStringLiteral("Direct");
}

bool EditionInfo::isAppStore(Edition edition) { return edition == Edition::appStore; }

// A new edition must be added here too, or fromRawValue() will not recognise it.
QList<Edition> EditionInfo::allCases() { return {Edition::appStore, Edition::direct}; }

namespace {

std::optional<QString> textValue(const QJsonValue &value) {
    // A number such as 12 counts as missing and is not converted, while an empty string is a value
    // and is kept.
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

QString rawText(const Bundle &bundle, const char *key) {
    return textValue(bundle.infoDictionary().value(QLatin1String(key))).value_or(QStringLiteral("?"));
}

// The distribution and the kernel, as the platform's own version line.
QString operatingSystemVersionString() {
    return QSysInfo::prettyProductName() + QStringLiteral(" (kernel ") + QSysInfo::kernelVersion() + QLatin1Char(')');
}

} // namespace

QString AppEnvironment::appNameOf(const Bundle &bundle) {
    // The display name comes first, the plain bundle name second, and the fixed name is used only
    // when neither is text.
    for (const char *key : {"CFBundleDisplayName", "CFBundleName"})
        if (auto name = textValue(bundle.localizedInfoValue(QLatin1String(key))))
            return *name;
    return QStringLiteral("Halvorane");
}

// Only the presence of the variable counts; set but empty still means sandboxed.
bool AppEnvironment::isSandboxedProcess() { return qEnvironmentVariableIsSet("APP_SANDBOX_CONTAINER_ID"); }

QString AppEnvironment::architecture() {
    // Translation layers of the other platform do not exist here, so the text is the build's own.
    const QString arch = QSysInfo::buildCpuArchitecture();
    return arch == QLatin1String("x86_64") ? QStringLiteral("x86_64") : arch;
}

AppEnvironment AppEnvironment::make(Edition edition, const Bundle &bundle) {
    std::optional<QDateTime> executableDate;
    if (auto executable = bundle.executablePath()) {
        const QFileInfo info(*executable);
        // Without a path or an existing file the date stays empty, and launchSummary() prints "?"
        // for it.
        if (info.exists())
            executableDate = info.lastModified();
    }
    // The values follow the field order of the struct. Several neighbours are strings, so swapping
    // two of them would still compile.
    return AppEnvironment{
        edition,
        isSandboxedProcess(),
        appNameOf(bundle),
        bundle.bundleIdentifier().value_or(QStringLiteral("unknown")),
        rawText(bundle, "CFBundleShortVersionString"),
        rawText(bundle, "CFBundleVersion"),
        executableDate,
    };
}

QString AppEnvironment::launchSummary() const {
    const QString built = executableDate ? LogTimestamp::string(*executableDate) : QStringLiteral("?");
    // Version 1.4 with build 52 gives "1.4 (52)" after the name, followed by key=value pairs.
    return QStringLiteral("Launch: ") + appName + QLatin1Char(' ') + version + QStringLiteral(" (") + build +
           QStringLiteral(") edition=") + EditionInfo::rawValue(edition) + QStringLiteral(" sandboxed=") +
           logText(isSandboxed) + QLatin1Char(' ') + QStringLiteral("bundle=") + bundleIdentifier +
           QStringLiteral(" built=") + built + QStringLiteral(" macOS=") + operatingSystemVersionString() +
           QStringLiteral(" arch=") + architecture() + QStringLiteral(" pid=") +
           QString::number(QCoreApplication::applicationPid());
}

// True for a sandboxed store edition and for a direct edition outside the sandbox; the two mixed
// cases give false.
bool AppEnvironment::sandboxMatchesEdition() const { return isSandboxed == EditionInfo::isAppStore(edition); }

} // namespace halvorane
