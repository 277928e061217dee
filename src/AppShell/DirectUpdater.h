#pragma once
// The direct edition's side of the update framework: it makes the framework's controller on first
// use, starts it at launch when the build is set up for signed updates (the info dictionary's
// "UpdatePublicKey"; the feed is its "UpdateFeedURL"), asks it for a check on the user's command,
// and logs what the framework reports. Main thread.

#include "AppShell/AppUpdater.h"
#include "AppShell/UpdateController.h"

#include <QJsonObject>
#include <QObject>
#include <memory>

namespace halvorane {

class Notices;
class Workspace;

class DirectUpdater : public QObject, public AppUpdater, public UpdateController::Delegate {
    Q_OBJECT
public:
    static constexpr auto publicKeyEntry = "UpdatePublicKey";
    static constexpr auto feedEntry = "UpdateFeedURL";

    // The updater of the running program, from its bundle's info dictionary.
    DirectUpdater();
    explicit DirectUpdater(QJsonObject infoDictionary);
    ~DirectUpdater() override;

    void setUserInterface(Notices &notices, Workspace &workspace) override;
    void start() override;
    void checkForUpdates() override;

    // The framework's controller, made on first use with this updater as its delegate.
    UpdateController &controller();

    void foundValidUpdate(const UpdateController::Release &release) override;
    void didNotFindUpdate() override;
    void didAbortWithError(const Error &error) override;
    bool supportsGentleScheduledUpdateReminders() override { return true; }
    void standardUserDriverWillHandleShowingUpdate(bool handleShowingUpdate,
                                                   const UpdateController::Release &release) override;

private:
    std::optional<QString> entry(const char *key) const;

    QJsonObject m_info;
    Notices *m_notices = nullptr;
    Workspace *m_workspace = nullptr;
    std::unique_ptr<UpdateController> m_controller;
};

} // namespace halvorane
