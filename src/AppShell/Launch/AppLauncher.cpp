#include "AppShell/Launch/AppLauncher.h"

#include "AppShell/Launch/AppDelegate.h"
#include "Platform/Bundle.h"
#include "Platform/QuitSignals.h"

#include <QApplication>
#include <QTimer>

namespace halvorane {

int AppLauncher::run(Edition edition) {
    const AppEnvironment environment = AppEnvironment::make(edition, Bundle::main());
    QApplication::setApplicationName(environment.appName);
    QApplication::setApplicationVersion(environment.version);
    QApplication::setQuitOnLastWindowClosed(false);

    AppDelegate delegate(environment);
    QuitSignals quitSignals;
    QObject::connect(&quitSignals, &QuitSignals::quitRequested, qApp, &QCoreApplication::quit);
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, &delegate,
                     [&delegate](Qt::ApplicationState state) {
                         if (state == Qt::ApplicationActive)
                             delegate.applicationDidBecomeActive();
                     });
    QTimer::singleShot(0, &delegate, &AppDelegate::finishLaunching);
    QApplication::exec();
    delegate.applicationWillTerminate();
    return 0;
}

} // namespace halvorane
