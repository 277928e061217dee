#pragma once
// Set-up's third page: whether the program has the volume keys and, while the desktop holds them,
// how to free them (the store edition only listens, beside the desktop).

#include "AppShell/Views/Setup/SetupPage.h"
#include "CoreKit/AppEnvironment.h"

#include <functional>

namespace halvorane {

class VolumeKeyRouter;

class SetupVolumeKeysPage : public SetupPage {
    Q_OBJECT
public:
    // `beforeFreeing` runs before a button frees the keys from their holder.
    SetupVolumeKeysPage(VolumeKeyRouter &router, const AppEnvironment &environment, std::function<void()> beforeFreeing,
                        QWidget *parent = nullptr);

    // Each showing asks for the keys again.
    void start() override;

private:
    void buildTakingKeys(const QString &appName, std::function<void()> beforeFreeing);
    void buildListening(const QString &appName);

    VolumeKeyRouter &m_router;
};

} // namespace halvorane
