#include "AppShell/Launch/AppLauncher.h"

#include "AppShell/GlobalHotKeys.h"
#include "AppShell/Launch/AppDelegate.h"
#include "AppShell/ResourceBundle.h"
#include "AppShell/Views/Kit/TVTextStyle.h"
#include "AppShell/Views/Panel/AppIcon.h"
#include "CoreKit/FileLogSink.h"
#include "CoreKit/LogChannel.h"
#include "Platform/Bundle.h"
#include "Platform/InstanceLock.h"
#include "Platform/QuitSignals.h"
#include "Platform/SessionActivation.h"
#include "Platform/X11Connection.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>
#include <chrono>
#include <cstdio>

namespace halvorane {

namespace {

// Qt's X11 platform aborts the process when it cannot connect; another platform chosen on
// purpose (QT_QPA_PLATFORM, such as "offscreen" or "wayland") runs without one, and so does a
// Wayland session's own, which Qt takes first when the session names it and a compositor is set.
bool usesX11Platform() {
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (!platform.isEmpty())
        return platform.startsWith(QLatin1String("xcb"));
    return qEnvironmentVariable("XDG_SESSION_TYPE") != QLatin1String("wayland") ||
           qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// The reason the program cannot start without an X display, checked before Qt gets to it.
std::optional<QString> missingDisplay(const AppEnvironment &environment) {
    if (!usesX11Platform())
        return std::nullopt;
    const std::optional<QString> problem = X11Connection::displayProblem();
    if (!problem)
        return std::nullopt;
    return environment.appName + QStringLiteral(" needs an X11 display: ") + *problem;
}

// How long a second copy, or --action, waits for the running one to answer.
constexpr std::chrono::milliseconds activationTimeout(5000);

// A second copy asks the running one to come forward, and says whether it answered.
void activateRunningCopy(int &argc, char **argv) {
    const QCoreApplication application(argc, argv);
    if (const std::optional<QDBusError> error =
            SessionActivation::callRunningCopy(QStringLiteral("Activate"), {}, activationTimeout))
        LogChannel::app().error(QStringLiteral("Launch: the running copy did not answer (") +
                                SessionActivation::errorText(*error) + QStringLiteral(")"));
    else
        LogChannel::app().info(QStringLiteral("Launch: the running copy was asked to come forward"));
}

// An --action that was not done: said on standard error and logged; answers the exit code.
int actionNotDone(const QString &problem, int exitCode) {
    std::fprintf(stderr, "%s\n", qPrintable(problem));
    LogChannel::app().error(QStringLiteral("Launch: ") + problem);
    return exitCode;
}

// --action: the running copy is asked to do the named hot-key action; none is started for it.
// Answers 0 when it took the action, 1 when no copy runs or it did not take it in time, 2 for a
// name that is no action.
int askForAction(const QString &name, const AppEnvironment &environment) {
    if (!GlobalHotKeys::actionNamed(name))
        return actionNotDone(GlobalHotKeys::unknownActionText(name), 2);
    const std::optional<QDBusError> error =
        SessionActivation::callRunningCopy(QStringLiteral("PerformAction"), {name}, activationTimeout);
    if (!error) {
        LogChannel::app().info(QStringLiteral("Launch: the running copy was asked to do ") + name);
        return 0;
    }
    if (error->name() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
        return actionNotDone(environment.appName + QStringLiteral(" is not running in this session: ") + name +
                                 QStringLiteral(" was not done"),
                             1);
    return actionNotDone(QStringLiteral("The running copy did not do ") + name + QStringLiteral(" (") +
                             SessionActivation::errorText(*error) + QStringLiteral(")"),
                         1);
}

// Whether this copy is the session's only one; a second copy logs that one is running.
bool isOnlyCopy(InstanceLock &lock, const AppEnvironment &environment) {
    switch (lock.acquire()) {
    case InstanceLock::Result::acquired: return true;
    case InstanceLock::Result::heldElsewhere:
        LogChannel::app().info(QStringLiteral("Launch: ") + environment.appName +
                               QStringLiteral(" is already running in this session, this copy quits"));
        return false;
    case InstanceLock::Result::unavailable:
        LogChannel::app().error(QStringLiteral("Launch: no single-instance lock at ") + lock.path() +
                                QStringLiteral(" (") + lock.problem() + QStringLiteral("), running anyway"));
        return true;
    }
    return true;
}

// The answer to --help or --version (printed, exit 0), to --action (see `askForAction`) or to an
// option the program does not take (the usage on standard error, exit 2); nothing when the program
// is to start. Read before any display is needed, so these work without one.
std::optional<int> answerCommandLine(int argc, char **argv, const AppEnvironment &environment) {
    QCoreApplication arguments(argc, argv);
    QCoreApplication::setApplicationName(environment.appName);
    QCoreApplication::setApplicationVersion(environment.version);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Controls the TV this computer is connected to, from the tray."));
    // Not Qt's help option: its --help-all lists Qt's own options, which the program does not take.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Shows this help."));
    parser.addOption(help);
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption action(QStringLiteral("action"),
                                    QStringLiteral("Asks the running copy to do a hot-key action (switchToMac, "
                                                   "turnOffTV, nextInput or remoteMode), then quits."),
                                    QStringLiteral("name"));
    parser.addOption(action);
    if (!parser.parse(QCoreApplication::arguments()) || !parser.positionalArguments().isEmpty()) {
        const QString problem = parser.errorText().isEmpty()
                                    ? QStringLiteral("Unknown argument: ") + parser.positionalArguments().first()
                                    : parser.errorText();
        std::fprintf(stderr, "%s\n\n%s", qPrintable(problem), qPrintable(parser.helpText()));
        return 2;
    }
    if (parser.isSet(help)) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    if (parser.isSet(version)) {
        std::printf("%s %s\n", qPrintable(environment.appName), qPrintable(environment.version));
        return 0;
    }
    if (parser.isSet(action)) {
        const int exitCode = askForAction(parser.value(action), environment);
        FileLogSink::shared().flush();
        return exitCode;
    }
    return std::nullopt;
}

} // namespace

int AppLauncher::run(int &argc, char **argv, Edition edition, AppUpdater *updater) {
    const AppEnvironment environment = AppEnvironment::make(edition, Bundle::main());
    if (const std::optional<int> answered = answerCommandLine(argc, argv, environment))
        return *answered;
    if (const std::optional<QString> problem = missingDisplay(environment)) {
        std::fprintf(stderr, "%s\n", qPrintable(*problem));
        LogChannel::app().error(*problem);
        FileLogSink::shared().flush();
        return 1;
    }
    InstanceLock lock(environment.appName + QStringLiteral(".lock"));
    if (!isOnlyCopy(lock, environment)) {
        activateRunningCopy(argc, argv);
        FileLogSink::shared().flush();
        return 0;
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName(environment.appName);
    QApplication::setApplicationVersion(environment.version);
    QApplication::setQuitOnLastWindowClosed(false);
    applyTVFont();
    QApplication::setWindowIcon(appIcon(resourceBundle()));

    AppDelegate delegate(environment, AppServices::Dependencies(), {}, appWindows(), updater);
    QuitSignals quitSignals;
    QObject::connect(&quitSignals, &QuitSignals::quitRequested, qApp, &QCoreApplication::quit);
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, &delegate,
                     [&delegate](Qt::ApplicationState state) {
                         if (state == Qt::ApplicationActive)
                             delegate.applicationDidBecomeActive();
                     });
    SessionActivation activation;
    QObject::connect(&activation, &SessionActivation::activationRequested, &delegate, &AppDelegate::activate);
    activation.onAction = [&delegate](const QString &name) { return delegate.performAction(name); };
    if (const std::optional<QString> problem = activation.publish())
        LogChannel::app().error(QStringLiteral("Launch: a second start cannot reach this copy: ") + *problem);
    QTimer::singleShot(0, &delegate, &AppDelegate::finishLaunching);
    QApplication::exec();
    delegate.applicationWillTerminate();
    return 0;
}

} // namespace halvorane
