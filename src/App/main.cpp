// The entry point of the direct edition: its updater and the launch.

#include "AppShell/DirectUpdater.h"
#include "AppShell/Launch/AppLauncher.h"

int main(int argc, char **argv) {
    // Made before the application object: its controller is made on first use.
    halvorane::DirectUpdater updater;
    return halvorane::AppLauncher::run(argc, argv, halvorane::Edition::direct, &updater);
}
