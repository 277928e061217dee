// The entry point of the direct edition: describes the running application from its bundle, logs
// the launch line and runs the tray program's event loop until it is asked to quit.

#include "CoreKit/AppEnvironment.h"
#include "CoreKit/FileLogSink.h"
#include "CoreKit/LogChannel.h"
#include "Platform/Bundle.h"
#include "Platform/QuitSignals.h"

#include <QApplication>

using namespace halvorane;

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    const AppEnvironment environment = AppEnvironment::make(Edition::direct, Bundle::main());
    QApplication::setApplicationName(environment.appName);
    QApplication::setApplicationVersion(environment.version);
    LogChannel::app().info(environment.launchSummary());

    QuitSignals quitSignals;
    QObject::connect(&quitSignals, &QuitSignals::quitRequested, &app, &QCoreApplication::quit);

    const int status = QApplication::exec();
    LogChannel::app().info(QStringLiteral("Quit"));
    FileLogSink::shared().flush();
    return status;
}
