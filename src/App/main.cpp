// The entry point of the direct edition. The software updater joins here with its own service.

#include "AppShell/Launch/AppLauncher.h"

int main(int argc, char **argv) { return halvorane::AppLauncher::run(argc, argv, halvorane::Edition::direct); }
