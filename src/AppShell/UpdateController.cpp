/*
 * Checks a JSON feed of releases over HTTPS and tells the user when one is newer than the running
 * version. The timer and a manual request both lead to check, which fetches the feed, parses it,
 * picks a release and reports the result to the delegate. A manual check also shows a notice when
 * it fails or finds nothing; a found release is shown either way. m_isChecking keeps checks from
 * overlapping, and after the download the code makes sure the controller still exists before using
 * it.
 */
#include "AppShell/UpdateController.h"

#include "AppShell/Notices.h"
#include "CoreKit/DetachedTask.h"
#include "Platform/URLError.h"
#include "Platform/Workspace.h"
#include "TVKit/TVHTTPSession.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QScopeGuard>
#include <QVersionNumber>

namespace halvorane {

namespace {

// Accepts an entry only with a string version that starts with a number, a string display version
// and an https page with a host. An entry that isn't an object turns into an empty object and
// fails the same tests. Strict parsing leaves a malformed address empty, so it fails the scheme
// test.
std::optional<UpdateController::Release> releaseOf(const QJsonValue &value) {
    const QJsonObject object = value.toObject();
    const QJsonValue version = object.value(QLatin1String("version"));
    const QJsonValue displayVersion = object.value(QLatin1String("displayVersion"));
    const QUrl page(object.value(QLatin1String("page")).toString(), QUrl::StrictMode);
    if (!version.isString() || QVersionNumber::fromString(version.toString()).isNull() || !displayVersion.isString() ||
        page.scheme() != u"https" || page.host().isEmpty())
        return std::nullopt;
    return UpdateController::Release{version.toString(), displayVersion.toString(), page};
}

// A feed larger than the limit is no feed. (Made outside the coroutine: g++ 12 mishandles braced
// lists of temporaries inside one.)
HTTPBodyLimit feedBodyLimit() {
    return HTTPBodyLimit{UpdateController::feedLimit,
                         std::make_exception_ptr(UpdateFailure(UpdateError::feedTooLarge))};
}

} // namespace

QString errorMessage(UpdateError kind) {
    switch (kind) {
    case UpdateError::noFeed: return QStringLiteral("No update feed is set up for this build.");
    case UpdateError::feedNotHTTPS: return QStringLiteral("The update feed's address isn't an HTTPS address.");
    case UpdateError::unreadableFeed: return QStringLiteral("The update feed couldn't be read.");
    case UpdateError::feedTooLarge: return QStringLiteral("The update feed is too large.");
    }
    return {};
}

const char *errorDomain(UpdateError) { return "UpdateError"; }

UpdateController::UpdateController(Settings settings, Delegate &delegate, Notices &notices, Workspace &workspace,
                                   QObject *parent)
    : QObject(parent), m_settings(std::move(settings)), m_delegate(delegate), m_notices(notices),
      m_workspace(workspace), m_manager(new QNetworkAccessManager(this)) {
    // Replies are deleted by fetchFeed, which still reads the error and status after the body has
    // arrived.
    m_manager->setAutoDeleteReplies(false);
    m_timer.setSingleShot(false);
    // The timer repeats: its first wait is firstCheckDelay or the delay given to setSchedule, and
    // each timeout then sets the regular interval.
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_timer.setInterval(m_interval);
        checkInBackground();
    });
    m_timer.setInterval(firstCheckDelay);
}

UpdateController::~UpdateController() = default;

// The first delay goes straight to the timer, while the interval is only stored and takes effect
// at the next timeout.
void UpdateController::setSchedule(std::chrono::milliseconds first, std::chrono::milliseconds interval) {
    m_timer.setInterval(first);
    m_interval = interval;
}

void UpdateController::startUpdater() {
    // Starting a running timer would begin its wait again, so a repeated call changes nothing.
    if (!m_timer.isActive())
        m_timer.start();
}

void UpdateController::checkForUpdates() { startDetached(this, &UpdateController::check, true); }

void UpdateController::checkInBackground() { startDetached(this, &UpdateController::check, false); }

// All or nothing: one bad entry makes the whole feed unreadable. An empty array is valid and gives
// no releases, which check then reports as up to date.
QList<UpdateController::Release> UpdateController::parseFeed(const QByteArray &feed) {
    QJsonParseError parse{};
    const QJsonDocument document = QJsonDocument::fromJson(feed, &parse);
    if (parse.error != QJsonParseError::NoError || !document.isArray())
        raise(UpdateError::unreadableFeed);
    QList<Release> releases;
    for (const QJsonValue &entry : document.array()) {
        const std::optional<Release> release = releaseOf(entry);
        if (!release)
            raise(UpdateError::unreadableFeed);
        releases.append(*release);
    }
    return releases;
}

// Compares versions number by number, not as text. Running 1.9 with a feed of 1.8, 1.10 and
// 1.10.1: 1.8 is passed over, 1.10 is taken, then 1.10.1 replaces it. The feed needs no order, and
// of equal versions the first listed stays.
std::optional<UpdateController::Release> UpdateController::newestAbove(const QList<Release> &releases,
                                                                       const QString &runningVersion) {
    const QVersionNumber running = QVersionNumber::fromString(runningVersion);
    std::optional<Release> newest;
    for (const Release &release : releases) {
        const QVersionNumber version = QVersionNumber::fromString(release.version);
        if (version > running && (!newest || version > QVersionNumber::fromString(newest->version)))
            newest = release;
    }
    return newest;
}

QCoro::Task<QByteArray> UpdateController::fetchFeed() {
    if (!m_settings.feed)
        raise(UpdateError::noFeed);
    const QUrl url = *m_settings.feed;
    if (url.scheme() != u"https" || url.host().isEmpty())
        raise(UpdateError::feedNotHTTPS);
    QNetworkRequest request(url);
    request.setSslConfiguration(m_ssl);
    QPointer<UpdateController> self(this);
    QPointer<QNetworkReply> reply = m_manager->get(request);
    // Runs on every way out, including the raises below. The reply belongs to the manager and goes
    // away with the controller, hence the QPointer test.
    const auto release = qScopeGuard([reply] {
        if (reply)
            reply->deleteLater();
    });
    const QByteArray body = co_await readReplyBody(reply.data(), feedTimeout, feedBodyLimit());
    // Both may have been destroyed during the wait, so this comes before any use of the reply.
    if (!self || !reply)
        raise(URLError::cancelled);
    if (reply->error() != QNetworkReply::NoError)
        raise(urlError(reply->error()));
    // HTTP errors such as 404 already show up as a reply error above; this catches answers without
    // one, such as 204.
    if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
        raise(URLError::badServerResponse);
    co_return body;
}

QCoro::Task<> UpdateController::check(bool userInitiated) {
    // A call made while a check is running ends here, with no notice even when the user asked.
    if (m_isChecking)
        co_return;
    m_isChecking = true;
    QPointer<UpdateController> self(this);
    std::optional<QList<Release>> releases;
    std::optional<Error> failure;
    // Parsing sits inside the try as well, so an unreadable feed is reported the same way as a
    // failed download. Without a failure, releases is set, which the dereference further down
    // relies on.
    try {
        const QByteArray feed = co_await fetchFeed();
        releases = parseFeed(feed);
    } catch (const Error &error) {
        failure = error;
    }
    if (!self)
        co_return;
    m_isChecking = false;
    if (failure) {
        // The delegate hears of each failure; the user sees a notice only after asking, so
        // background checks fail quietly.
        m_delegate.didAbortWithError(*failure);
        if (userInitiated)
            m_notices.showNotice(QStringLiteral("Updates couldn't be checked"), failure->message());
        co_return;
    }
    const std::optional<Release> found = newestAbove(*releases, m_settings.runningVersion);
    if (!found) {
        m_delegate.didNotFindUpdate();
        if (userInitiated)
            m_notices.showNotice(QStringLiteral("You're up to date"), m_settings.appName + QLatin1Char(' ') +
                                                                          m_settings.runningDisplayVersion +
                                                                          QStringLiteral(" is the newest version."));
        co_return;
    }
    m_delegate.foundValidUpdate(*found);
    showFound(*found);
}

// The delegate is told before the notice appears. The button's action copies the page address
// because it runs later, when the release passed in may be gone.
void UpdateController::showFound(const Release &release) {
    m_delegate.standardUserDriverWillHandleShowingUpdate(true, release);
    m_notices.showNotice(QStringLiteral("A new version is available"),
                         m_settings.appName + QLatin1Char(' ') + release.displayVersion +
                             QStringLiteral(" is out. Your package manager installs it, or get it from its page."),
                         QStringLiteral("View Release"), [this, page = release.page] {
                             // Notices are told first, before the browser can take the front.
                             m_notices.willOpenAnotherProgram();
                             m_workspace.openURL(page);
                         });
}

} // namespace halvorane
