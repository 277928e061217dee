#pragma once
// The update framework: it reads a feed of releases over HTTPS, finds the newest release above the
// running version, tells its delegate what it found, and shows a release it found in a notice
// whose button opens the release's page in the browser. Once started it checks a minute after the
// start and then once a day; the user can ask for a check at any time (its outcome is always
// shown). Nothing is downloaded or installed: programs on Linux are updated by their package
// manager. Main thread.
//
// The feed is a JSON array of releases, each an object with "version" (the build it is, compared
// number by number with the running build), "displayVersion" (the version the user reads) and
// "page" (an https address of the release's page), at most 256 KiB.

#include "Platform/Error.h"

#include <QList>
#include <QObject>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <optional>
#include <qcorotask.h>

class QNetworkAccessManager;

namespace halvorane {

class Notices;
class Workspace;

enum class UpdateError { noFeed, feedNotHTTPS, unreadableFeed, feedTooLarge };
QString errorMessage(UpdateError kind);
const char *errorDomain(UpdateError kind);
using UpdateFailure = TypedError<UpdateError>;

class UpdateController : public QObject {
    Q_OBJECT
public:
    struct Release {
        QString version;
        QString displayVersion;
        QUrl page;

        bool operator==(const Release &) const = default;
    };

    // What the framework tells the program.
    class Delegate {
    public:
        virtual ~Delegate() = default;
        virtual void foundValidUpdate(const Release &release) = 0;
        virtual void didNotFindUpdate() = 0;
        virtual void didAbortWithError(const Error &error) = 0;
        // Whether a release found by a scheduled check may be shown without interrupting.
        virtual bool supportsGentleScheduledUpdateReminders() = 0;
        // Before the framework's notice shows a release (`handleShowingUpdate` true).
        virtual void standardUserDriverWillHandleShowingUpdate(bool handleShowingUpdate, const Release &release) = 0;
    };

    struct Settings {
        std::optional<QUrl> feed;
        QString runningVersion;        // the build, as the feed's "version" counts
        QString runningDisplayVersion; // as the user reads it
        QString appName;
    };

    static constexpr qint64 feedLimit = 256 * 1024;
    static constexpr std::chrono::seconds feedTimeout{15};
    static constexpr std::chrono::minutes firstCheckDelay{1};
    static constexpr std::chrono::hours checkInterval{24};

    UpdateController(Settings settings, Delegate &delegate, Notices &notices, Workspace &workspace,
                     QObject *parent = nullptr);
    ~UpdateController() override;

    // Starts the scheduled checks.
    void startUpdater();
    bool automaticallyChecksForUpdates() const { return true; }
    bool isStarted() const { return m_timer.isActive(); }
    // A check the user asked for.
    void checkForUpdates();
    // A scheduled check (the timer's).
    void checkInBackground();
    bool isChecking() const { return m_isChecking; }

    // The trust for the feed's server (the system's certificate authorities unless a test sets one).
    void setSslConfiguration(QSslConfiguration configuration) { m_ssl = std::move(configuration); }
    // When the scheduled checks run (tests shorten them).
    void setSchedule(std::chrono::milliseconds first, std::chrono::milliseconds interval);

    // The releases of a feed; throws `UpdateFailure` (`unreadableFeed`).
    static QList<Release> parseFeed(const QByteArray &feed);
    // The newest release above the running version, if any.
    static std::optional<Release> newestAbove(const QList<Release> &releases, const QString &runningVersion);

private:
    QCoro::Task<> check(bool userInitiated);
    QCoro::Task<QByteArray> fetchFeed();
    void showFound(const Release &release);

    Settings m_settings;
    Delegate &m_delegate;
    Notices &m_notices;
    Workspace &m_workspace;
    QSslConfiguration m_ssl = QSslConfiguration::defaultConfiguration();
    QNetworkAccessManager *m_manager;
    QTimer m_timer;
    std::chrono::milliseconds m_interval = checkInterval;
    bool m_isChecking = false;
};

} // namespace halvorane
