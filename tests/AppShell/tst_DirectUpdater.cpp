/*
 * Runs the updater against a fake HTTPS feed on localhost and checks what it logs, shows and
 * opens. Most tests set the feed's body, build an updater with updater(), and let checked() run
 * one check to its end; the last log line and the notices then tell the outcome. The log, notices
 * and workspace are shared by the tests, and init() clears the log and the shown notices before
 * each one. The certificate must exist before any feed or updater is made, so initTestCase()
 * creates it first. The final test calls the version comparison directly, with no feed.
 */
#include "AppShell/DirectUpdater.h"
#include "Platform/URLError.h"
#include "support/FakeUpdateFeed.h"
#include "support/LogCapture.h"
#include "support/RecordingNotices.h"
#include "support/RecordingWorkspace.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace halvorane;
using namespace halvorane::test;
using namespace std::chrono_literals;
using Release = UpdateController::Release;

Q_DECLARE_METATYPE(std::optional<Release>)

namespace {

// A feed of releases, each given as its version, display version and page.
QByteArray feedOf(const QList<QStringList> &releases) {
    // value() gives an empty string for a missing index, so a short list makes an entry with empty
    // fields instead of failing an assertion.
    QJsonArray array;
    for (const QStringList &release : releases)
        array.append(QJsonObject{
            {"version", release.value(0)}, {"displayVersion", release.value(1)}, {"page", release.value(2)}});
    return QJsonDocument(array).toJson();
}

// Both releases are above the running version 1, so a check must choose between 1.5 and 2. The
// display version is what the user reads; the version is what gets compared.
const QByteArray twoReleases =
    feedOf({{"1.5", "1.0.5", "https://localhost/releases/1.0.5"}, {"2", "1.1", "https://localhost/releases/1.1"}});
// The same version as the one info() reports as running, so there is nothing newer to find.
const QByteArray currentRelease = feedOf({{"1", "1.0", "https://localhost/releases/1.0"}});

// A missing optional leaves its entry out altogether, which is how the tests describe a build
// without a key or a feed.
QJsonObject info(std::optional<QString> key, std::optional<QString> feed) {
    QJsonObject object{
        {"CFBundleDisplayName", "Halvorane"}, {"CFBundleShortVersionString", "1.0"}, {"CFBundleVersion", "1"}};
    if (key)
        object.insert("UpdatePublicKey", *key);
    if (feed)
        object.insert("UpdateFeedURL", *feed);
    return object;
}

} // namespace

class TestDirectUpdater : public QObject {
    Q_OBJECT
    LogCapture m_log;
    TestCertificate m_localhost;
    RecordingNotices m_notices;
    // Not cleared between tests, so a test looks at the last address opened and not at the whole
    // list.
    RecordingWorkspace m_workspace;

    // The updater is returned unstarted, so that a test can set a schedule first or check without
    // starting. The client configuration makes it accept the test certificate; without it the fake
    // feed's connection is refused.
    std::unique_ptr<DirectUpdater> updater(std::optional<QString> key, std::optional<QString> feed) {
        auto made = std::make_unique<DirectUpdater>(info(std::move(key), std::move(feed)));
        made->setUserInterface(m_notices, m_workspace);
        made->controller().setSslConfiguration(FakeUpdateFeed::clientConfiguration(m_localhost));
        return made;
    }
    QStringList app() const { return m_log.messages("app"); }
    // The wait turns the event loop until the check ends. It relies on the check counting as
    // running once checkForUpdates() returns, unless it has already ended. On a timeout the macro
    // leaves only this helper, and the calling test goes on to its own comparisons.
    void checked(DirectUpdater &updater) {
        updater.checkForUpdates();
        QTRY_VERIFY(!updater.controller().isChecking());
    }

private slots:
    void initTestCase() {
        // A failure here stops the whole class, since every feed needs this certificate.
        m_localhost = TestCertificate::make("localhost");
        QVERIFY(!m_localhost.certificate.isNull());
    }
    void init() {
        m_log.clear();
        m_notices.shown.clear();
    }

    // The key is needed to start the updater but not to check by hand, so the check still finds
    // the release after start() has refused.
    void withoutTheSigningKeyNothingStartsButACheckStillReports() {
        FakeUpdateFeed feed(m_localhost);
        feed.body = twoReleases;
        auto made = updater(std::nullopt, feed.url().toString());
        made->start();
        QCOMPARE(app(), QStringList{"Updater: not started: the signing key entry \"UpdatePublicKey\" is missing "
                                    "from Info.json"});
        QCOMPARE(m_log.records().last().type, SystemLog::Type::error);
        QVERIFY(!made->controller().isStarted());
        checked(*made);
        // The line gives the display version first and the compared version in brackets.
        QCOMPARE(app().last(), QString("Updater: found 1.1 (2)"));
    }

    void anEmptyKeyIsNoKey() {
        auto made = updater(QString(""), std::nullopt);
        made->start();
        QVERIFY(app().filter("Updater: started").isEmpty());
    }

    void withTheKeyButNoFeed() {
        auto made = updater(QString("key"), std::nullopt);
        made->start();
        // A missing feed doesn't stop the start. It comes up as an error only when a check is
        // made.
        QCOMPARE(app(), QStringList{"Updater: started feed=none automaticChecks=true"});
        QVERIFY(made->controller().isStarted());
        checked(*made);
        QCOMPARE(app().last(), QString("Updater: aborted UpdateError 0: No update feed is set up for this build."));
        QCOMPARE(m_notices.shown, (QList<RecordingNotices::Notice>{
                                      {"Updates couldn't be checked", "No update feed is set up for this build."}}));
    }

    void upToDate() {
        FakeUpdateFeed feed(m_localhost);
        feed.body = currentRelease;
        auto made = updater(QString("key"), feed.url().toString());
        made->start();
        QCOMPARE(app().first(), "Updater: started feed=" + feed.url().toString() + " automaticChecks=true");
        checked(*made);
        QCOMPARE(app().last(), QString("Updater: up to date"));
        // The name and version in the message come from the info() object, not from the feed.
        QCOMPARE(m_notices.shown,
                 (QList<RecordingNotices::Notice>{{"You're up to date", "Halvorane 1.0 is the newest version."}}));
    }

    void aReleaseFoundIsShownWithItsPage() {
        FakeUpdateFeed feed(m_localhost);
        feed.body = twoReleases;
        auto made = updater(QString("key"), feed.url().toString());
        checked(*made);
        QCOMPARE(app().last(), QString("Updater: found 1.1 (2)"));
        QCOMPARE(m_notices.titles(), QStringList{"A new version is available"});
        QCOMPARE(m_notices.lastActionTitle, QString("View Release"));
        // The count isn't reset between tests, so the one opening is measured as a difference.
        const int openings = m_notices.otherProgramOpenings;
        // Runs what the notice's button would run. Until then the release page is only offered,
        // not opened.
        m_notices.lastAction();
        QCOMPARE(m_workspace.opened().last(), QUrl("https://localhost/releases/1.1"));
        QCOMPARE(m_notices.otherProgramOpenings, openings + 1);
    }

    void aCheckThatFails_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<qint64>("announced");
        QTest::addColumn<QString>("line");
        const QString unreadable = "Updater: aborted UpdateError 2: The update feed couldn't be read.";
        QTest::newRow("not JSON") << QByteArray("<html>") << 200 << qint64(-1) << unreadable;
        QTest::newRow("an object") << QByteArray(R"({"version": "2"})") << 200 << qint64(-1) << unreadable;
        QTest::newRow("a release without a page")
            << QByteArray(R"([{"version": "2", "displayVersion": "1.1"}])") << 200 << qint64(-1) << unreadable;
        // The page is later handed to the desktop to open, so an address with another scheme makes
        // the feed unreadable.
        QTest::newRow("a page that is no https address")
            << feedOf({{"2", "1.1", "file:///etc/passwd"}}) << 200 << qint64(-1) << unreadable;
        QTest::newRow("a version that is no version")
            << feedOf({{"two", "1.1", "https://localhost/"}}) << 200 << qint64(-1) << unreadable;
        // The body itself is small; the announced length alone is enough for the refusal.
        QTest::newRow("huge, as announced") << twoReleases << 200 << qint64(50000000)
                                            << "Updater: aborted UpdateError 3: The update feed is too large.";
        // Here nothing large is announced and the body really is 307200 bytes. Blanks aren't valid
        // JSON either, so the size error shows that the limit is applied before the text is read.
        QTest::newRow("huge") << QByteArray(300 * 1024, ' ') << 200 << qint64(-1)
                              << "Updater: aborted UpdateError 3: The update feed is too large.";
        // The body is a valid empty list, so the status alone makes this check fail.
        QTest::newRow("not found") << QByteArray("[]") << 404 << qint64(-1)
                                   << "Updater: aborted URLError " + QString::number(int(URLError::badServerResponse)) +
                                          ": " + errorMessage(URLError::badServerResponse);
    }
    void aCheckThatFails() {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(qint64, announced);
        QFETCH(QString, line);
        FakeUpdateFeed feed(m_localhost);
        feed.body = body;
        feed.status = status;
        feed.announcedLength = announced;
        auto made = updater(QString("key"), feed.url().toString());
        checked(*made);
        QCOMPARE(app().last(), line);
        QCOMPARE(m_log.records().last().type, SystemLog::Type::error);
        QCOMPARE(m_notices.titles(), QStringList{"Updates couldn't be checked"});
    }

    void onlyHTTPSFeedsAndTrustedServers() {
        FakeUpdateFeed feed(m_localhost);
        feed.body = twoReleases;
        QUrl plain = feed.url();
        plain.setScheme("http");
        // The temporary updater lives until the end of the full statement, which covers the wait
        // inside checked().
        checked(*updater(QString("key"), plain.toString()));
        QCOMPARE(app().last(),
                 QString("Updater: aborted UpdateError 1: The update feed's address isn't an HTTPS address."));
        // The address is refused before any connection is made.
        QCOMPARE(feed.requests, 0);
        // Built without updater(), so it lacks the configuration that accepts the test certificate
        // and the connection fails.
        auto untrusting = std::make_unique<DirectUpdater>(info(QString("key"), feed.url().toString()));
        untrusting->setUserInterface(m_notices, m_workspace);
        checked(*untrusting);
        // Only the start of the line is compared, which leaves the exact network error open.
        QVERIFY(app().last().startsWith("Updater: aborted URLError "));
        QVERIFY(m_notices.titles().filter("A new version").isEmpty());
    }

    // Scheduled checks show only what they found.
    void scheduledChecks() {
        FakeUpdateFeed feed(m_localhost);
        feed.body = currentRelease;
        auto made = updater(QString("key"), feed.url().toString());
        // Set before start(), and short enough for several checks to fall within the test's waits.
        made->controller().setSchedule(10ms, 10ms);
        made->start();
        // A second request proves that the check repeats; being up to date must not show a notice.
        QTRY_VERIFY(feed.requests >= 2);
        QVERIFY(m_notices.shown.isEmpty());
        // The feed changes while the updater keeps running, so a later scheduled check has to pick
        // it up.
        feed.body = twoReleases;
        QTRY_VERIFY(!m_notices.titles().filter("A new version is available").isEmpty());
        QCOMPARE(UpdateController::checkInterval, std::chrono::hours(24));
    }

    void newestAbove_data() {
        QTest::addColumn<QStringList>("versions");
        QTest::addColumn<QString>("running");
        QTest::addColumn<QString>("newest");
        // An equal version doesn't count as above, so the running 1 isn't offered again.
        QTest::newRow("none above") << QStringList{"1", "0.9"} << "1"
                                    << "";
        // As text 1.10 would sort below 1.9; compared part by part as numbers, 10 is above 9.
        QTest::newRow("numbers, not text") << QStringList{"1.9", "1.10"} << "1.2"
                                           << "1.10";
        // Both 3 and 4 are above 2, and 4 wins although it is neither first nor last in the list.
        QTest::newRow("in any order") << QStringList{"3", "2", "4", "1"} << "2"
                                      << "4";
        QTest::newRow("an empty feed") << QStringList{} << "1"
                                       << "";
    }
    void newestAbove() {
        QFETCH(QStringList, versions);
        QFETCH(QString, running);
        QFETCH(QString, newest);
        QList<Release> releases;
        for (const QString &version : versions)
            releases.append(Release{version, version, QUrl("https://localhost/" + version)});
        const std::optional<Release> found = UpdateController::newestAbove(releases, running);
        QCOMPARE(found ? found->version : QString(), newest);
    }
};

QTEST_GUILESS_MAIN(TestDirectUpdater)
#include "tst_DirectUpdater.moc"
