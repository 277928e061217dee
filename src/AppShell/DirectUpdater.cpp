/*
 * Joins the update controller to the program's info dictionary, its notices and its log. The
 * launch calls setUserInterface first, since start and checkForUpdates can both reach
 * controller(), which needs the two pointers. The controller is made there on first use, with this
 * object as its delegate, and its findings come back through the delegate methods, which write
 * them to the log.
 */
#include "AppShell/DirectUpdater.h"

#include "AppShell/Notices.h"
#include "CoreKit/LogChannel.h"
#include "Platform/Bundle.h"
#include "Platform/Workspace.h"

#include <QCoreApplication>

namespace halvorane {

namespace {

// Display version first, then the build version: "2.1" and "340" give "2.1 (340)".
QString releaseText(const UpdateController::Release &release) {
    return release.displayVersion + QStringLiteral(" (") + release.version + QLatin1Char(')');
}

} // namespace

DirectUpdater::DirectUpdater() : DirectUpdater(Bundle::main().infoDictionary()) {}

DirectUpdater::DirectUpdater(QJsonObject infoDictionary) : m_info(std::move(infoDictionary)) {}

DirectUpdater::~DirectUpdater() = default;

// Keeps plain pointers without owning them. A controller that already exists keeps the objects it
// was made with.
void DirectUpdater::setUserInterface(Notices &notices, Workspace &workspace) {
    m_notices = &notices;
    m_workspace = &workspace;
}

// A value of another JSON type counts as missing, so a number under the key gives nullopt. An
// empty string is returned as it is, and callers that mind must test for it.
std::optional<QString> DirectUpdater::entry(const char *key) const {
    const QJsonValue value = m_info.value(QLatin1String(key));
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// The reference holds only until aboutToQuit destroys the controller, so fetch it anew for each
// use and do not store it.
UpdateController &DirectUpdater::controller() {
    Q_ASSERT(m_notices && m_workspace); // set by the launch before the updater is used
    if (!m_controller) {
        const std::optional<QString> feed = entry(feedEntry);
        // Missing entries do not stop the controller from being made: without a feed entry the
        // feed is absent, and missing versions become empty strings. The name falls back from
        // CFBundleDisplayName to CFBundleName to "Halvorane".
        UpdateController::Settings settings{
            feed ? std::optional(QUrl(*feed)) : std::nullopt, entry("CFBundleVersion").value_or(QString()),
            entry("CFBundleShortVersionString").value_or(QString()),
            entry("CFBundleDisplayName").value_or(entry("CFBundleName").value_or(QStringLiteral("Halvorane")))};
        m_controller = std::make_unique<UpdateController>(std::move(settings), *this, *m_notices, *m_workspace);
        // The entry point's updater outlives the application object; its network and timer do not.
        if (QCoreApplication *application = QCoreApplication::instance())
            connect(application, &QCoreApplication::aboutToQuit, this, [this] { m_controller.reset(); });
    }
    return *m_controller;
}

void DirectUpdater::start() {
    const std::optional<QString> key = entry(publicKeyEntry);
    // A missing key and an empty one are treated alike: the error is logged and start returns
    // before it would make the controller.
    if (!key || key->isEmpty()) {
        LogChannel::app().error(QStringLiteral("Updater: not started: the signing key entry \"") +
                                QLatin1String(publicKeyEntry) + QStringLiteral("\" is missing from Info.json"));
        return;
    }
    controller().startUpdater();
    LogChannel::app().info(QStringLiteral("Updater: started feed=") +
                           entry(feedEntry).value_or(QStringLiteral("none")) + QStringLiteral(" automaticChecks=") +
                           logText(controller().automaticallyChecksForUpdates()));
}

// On X11 a program without windows has nothing to bring forward: the notice that shows the
// outcome comes to the front itself.
void DirectUpdater::checkForUpdates() { controller().checkForUpdates(); }

void DirectUpdater::foundValidUpdate(const UpdateController::Release &release) {
    LogChannel::app().info(QStringLiteral("Updater: found ") + releaseText(release));
}

void DirectUpdater::didNotFindUpdate() { LogChannel::app().info(QStringLiteral("Updater: up to date")); }

// Domain, code and message go on one line, in the form "Updater: aborted <domain> <code>:
// <message>".
void DirectUpdater::didAbortWithError(const Error &error) {
    LogChannel::app().error(QStringLiteral("Updater: aborted ") + error.domain() + QLatin1Char(' ') +
                            QString::number(error.code()) + QStringLiteral(": ") + error.message());
}

void DirectUpdater::standardUserDriverWillHandleShowingUpdate(bool, const UpdateController::Release &) {
    // The notice that shows the release comes to the front itself (see `checkForUpdates`).
}

} // namespace halvorane
