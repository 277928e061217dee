#pragma once
// The one description of the running application: its edition, whether it runs sandboxed, its
// name, identifier, version, build and the date of its executable, and the launch line.

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace halvorane {

class Bundle;

enum class Edition { appStore, direct };

namespace EditionInfo {
QString rawValue(Edition edition);
std::optional<Edition> fromRawValue(const QString &raw);
QString displayName(Edition edition);
bool isAppStore(Edition edition);
QList<Edition> allCases();
} // namespace EditionInfo

struct AppEnvironment {
    Edition edition;
    bool isSandboxed;
    QString appName;
    QString bundleIdentifier;
    QString version;
    QString build;
    std::optional<QDateTime> executableDate;

    static AppEnvironment make(Edition edition, const Bundle &bundle);

    static QString appNameOf(const Bundle &bundle);
    static bool isSandboxedProcess();
    static QString architecture();

    QString launchSummary() const;
    bool sandboxMatchesEdition() const;

    friend bool operator==(const AppEnvironment &, const AppEnvironment &) = default;
};

} // namespace halvorane
