#pragma once
// The set-up window's content and its step controller: four steps, one page at a time (each a
// unit of its own: SetupChooseTVPage, SetupTestVolumePage, SetupVolumeKeysPage, SetupPowerPage)
// under a header with the step's number, title and dots, above a row of navigation buttons. The
// controller decides which page shows, makes it anew when what it shows changes, and owns the
// navigation.

#include "AppShell/Views/Setup/TVChooserView.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QHBoxLayout;
class QVBoxLayout;

namespace halvorane {

class AppServices;
class SetupPage;
class SetupStepDots;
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
    bool volumeDidNotChange() const;
    bool isBusy() const;
    // The navigation row's buttons from left to right: their titles, and the default action's.
    QStringList navigationTitles() const;
    TVButton *navigationButton(const QString &title) const;
    TVButton *defaultButton() const { return m_defaultButton; }
    bool isPrimary(const TVButton *button) const;
    // The page's texts as shown now, in the order made (hidden ones left out).
    QStringList pageTexts() const;
    TVButton *pageButton(const QString &title) const;
    TVChooserView *chooser() const;
    TVToggleRow *loginSwitch() const;

protected:
    // Return presses the default-action button.
    void keyPressEvent(QKeyEvent *event) override;

private:
    template <typename Page>
    Page *shownPage() const;
    void showStep();
    SetupPage *makePage();
    void buildNavigation();
    TVButton *addNavigationButton(const QString &title, bool primary, bool isDefault);
    void render();
    void tvWasChosen();
    QCoro::Task<> advanceAfterChoice();
    void showReport();
    void setAwaitsVolumeKeyPermission(bool awaits);
    bool launchesAtLogin();
    bool setLaunchAtLogin(bool on);

    AppServices &m_services;
    std::function<void()> m_close;
    Step m_step;
    SetupDependencies m_dependencies;
    std::optional<bool> m_launchAtLogin; // read from the system when first needed

    TVLabel *m_stepNumber = nullptr;
    TVLabel *m_stepTitle = nullptr;
    SetupStepDots *m_dots = nullptr;
    QWidget *m_card = nullptr;
    QVBoxLayout *m_cardLayout = nullptr;
    QPointer<SetupPage> m_page;
    QHBoxLayout *m_navigation = nullptr;
    QList<TVButton *> m_navigationButtons;
    TVButton *m_defaultButton = nullptr;
};

} // namespace halvorane
