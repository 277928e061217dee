// The entry point of the direct edition. The software updater joins here with its own service.

#include "AppShell/Launch/AppLauncher.h"

#include <QApplication>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    return halvorane::AppLauncher::run(halvorane::Edition::direct);
}
