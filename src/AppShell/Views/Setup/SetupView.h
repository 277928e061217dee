#pragma once
// The set-up window's content: four steps, one page at a time, under a header with the step's
// number, title and dots, above a row of navigation buttons. Choose the TV (the TV chooser), test
// that its volume changes over the network, allow the key permission the volume keys need, and
// learn the power actions and their shortcuts (with the switch for opening at login).

#include "AppShell/Views/Setup/TVChooserView.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QBoxLayout;
class QHBoxLayout;
class QVBoxLayout;

namespace halvorane {

class AppServices;
class TVButton;
class TVLabel;
class TVToggleRow;

// What set-up reaches besides the services: its chooser's discovery and the report window.
struct SetupDependencies {
    TVChooserView::MakeDiscovery makeDiscovery; // the system's discovery when empty
    std::function<void()> showReport;           // the compatibility report's window when empty
};

class SetupView : public QWidget {
    Q_OBJECT
public:
    enum class Step { chooseTV, testVolume, volumeKeys, power };

    // The step's case name.
    static QString name(Step step);
    // The step's title, in the header and the log: "Choose Your TV", "Test the Volume", ...
    static QString title(Step step);
    // The step of a raw value 0 to 3; none outside.
    static std::optional<Step> fromRawValue(int raw);
    // The volume test's line for a status of the TV.
    static QString volumeLine(const TVStore::Status &status);

    // Opens at `step` (and logs nothing for it); `close` closes the window.
    SetupView(AppServices &services, std::function<void()> close, Step step, SetupDependencies dependencies = {},
              QWidget *parent = nullptr);
    ~SetupView() override;

    Step step() const { return m_step; }
    // The only way the pages change: a signed count of steps; nothing outside the four steps.
    void moveStep(int delta);

    // What the page and the navigation row show now.
    bool volumeDidNotChange() const { return m_volumeDidNotChange; }
    bool isBusy() const { return m_isBusy; }
    // The navigation row's buttons from left to right: their titles, and the default action's.
    QStringList navigationTitles() const;
    TVButton *navigationButton(const QString &title) const;
    TVButton *defaultButton() const { return m_defaultButton; }
    bool isPrimary(const TVButton *button) const;
    // The page's texts as shown now, in the order made (hidden ones left out).
    QStringList pageTexts() const;
    TVButton *pageButton(const QString &title) const;
    TVChooserView *chooser() const { return m_chooser; }
    TVToggleRow *loginSwitch() const { return m_loginSwitch; }

protected:
    // Return presses the default-action button.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void showStep();
    QWidget *buildChooseTVPage();
    QWidget *buildTestVolumePage();
    QWidget *buildVolumeKeysPage();
    QWidget *buildPowerPage();
    // One line per available power action: its shortcut's glyphs (or "No shortcut") and its title.
    QWidget *shortcutList(QWidget *parent) const;
    void buildNavigation();
    TVButton *addNavigationButton(const QString &title, bool primary, bool isDefault);
    void render();
    void renderChooseTV();
    void renderTestVolume();
    void setBusy(bool busy);
    void tvWasChosen();
    QCoro::Task<> advanceAfterChoice();
    QCoro::Task<> refreshThenIdle();
    QCoro::Task<> stepVolume(qint64 step);
    void setAwaitsVolumeKeyPermission(bool awaits);
    void setLaunchAtLogin(bool on);

    AppServices &m_services;
    std::function<void()> m_close;
    Step m_step;
    SetupDependencies m_dependencies;
    bool m_volumeDidNotChange = false;
    bool m_isBusy = false;
    std::optional<bool> m_launchAtLogin; // read from the system when first needed

    TVLabel *m_stepNumber = nullptr;
    TVLabel *m_stepTitle = nullptr;
    QWidget *m_dots = nullptr;
    QWidget *m_card = nullptr;
    QVBoxLayout *m_cardLayout = nullptr;
    QPointer<QWidget> m_page;
    QHBoxLayout *m_navigation = nullptr;
    QList<TVButton *> m_navigationButtons;
    TVButton *m_defaultButton = nullptr;

    // The widgets of the page shown that follow the services.
    QWidget *m_selected = nullptr;
    TVLabel *m_selectedText = nullptr;
    TVChooserView *m_chooser = nullptr;
    TVLabel *m_volumePrompt = nullptr;
    QWidget *m_volumeButtons = nullptr;
    TVLabel *m_volumeLine = nullptr;
    TVLabel *m_refused = nullptr;
    QWidget *m_didNotChange = nullptr;
    TVToggleRow *m_loginSwitch = nullptr;
};

} // namespace halvorane
