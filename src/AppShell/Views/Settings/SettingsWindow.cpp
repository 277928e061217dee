/*
 * Builds the settings window and keeps its controls in step with the services behind them. The
 * model holds no copy of a switch: a click goes through it to the service, its change signal
 * follows, and the view's render() reads everything back. Signals from the TV store, the CEC
 * support and the hot keys lead to the same render(), so that one method decides what is checked,
 * enabled or noted. The window controller makes a new model and view each time the closed window
 * is opened, and the view must go before the model it refers to.
 */
#include "AppShell/Views/Settings/SettingsWindow.h"

#include "AppShell/AppServices.h"
#include "AppShell/LoginItem.h"
#include "AppShell/RemoteModeController.h"
#include "AppShell/Views/Kit/TVButtonStyle.h"
#include "AppShell/Views/Kit/TVCard.h"
#include "AppShell/Views/Kit/TVLabel.h"
#include "AppShell/Views/Kit/TVLayout.h"
#include "AppShell/Views/Kit/TVRowStyle.h"
#include "AppShell/Views/Kit/TVTextStyle.h"
#include "AppShell/Views/Kit/WindowPresentation.h"
#include "AppShell/Views/Notices/CECMissingNotice.h"
#include "AppShell/Views/Notices/VolumeKeyNotice.h"
#include "AppShell/Views/Notices/WindowNotices.h"
#include "AppShell/Views/Remote/RemoteKeysCard.h"
#include "AppShell/Views/Settings/BoxChooserView.h"
#include "AppShell/Views/Settings/ShortcutRecorder.h"
#include "AppShell/Views/Support/CompatibilityReportWindow.h"
#include "CoreKit/LogChannel.h"
#include "Platform/DisplayServer.h"
#include "Platform/GlobalShortcutsPortal.h"
#include "Platform/LoginItems.h"
#include "Platform/PortalVolumeKeyTap.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace halvorane {

namespace {

using Action = GlobalHotKeys::Action;

// A detail line in the callout style.
TVLabel *callout(const QString &text, const TVDynamicColor &color = TVPalette::secondaryText()) {
    return tvWrappingLabel(text, TVTextStyle::callout, color);
}

// Two cards side by side, 16 points apart, sharing the row's width and height.
QWidget *cardRow(QWidget *left, QWidget *right) {
    auto *row = new QWidget;
    QHBoxLayout *layout = tvRow(row, 16);
    layout->addWidget(left, 1);
    layout->addWidget(right, 1);
    return row;
}

// True only for a count known to be zero. An empty optional never equals 0, so a count not yet
// known gives false, as does 2, and the notices about missing CEC hardware stay hidden until the
// answer is certain.
bool hasNoCEC(const std::optional<int> &count) { return count == 0; }

// The notices the windows show, for the login item's.
QString statusLine(TVStore::Status::Kind status) {
    // The checking state leaves the switch for the return at the end. There is no default, so the
    // compiler can warn when a new kind has no text.
    switch (status) {
    case TVStore::Status::Kind::reachable: return QStringLiteral("Reachable on the network");
    case TVStore::Status::Kind::unreachable: return QStringLiteral("Not reachable on the network");
    case TVStore::Status::Kind::notConfigured: return QStringLiteral("Choose your TV to control its volume.");
    case TVStore::Status::Kind::checking: break;
    }
    return QStringLiteral("Checking…");
}

} // namespace

// The order here is the order of the tab buttons from left to right.
QList<SettingsTab> SettingsTabInfo::allCases() {
    return {SettingsTab::general, SettingsTab::shortcuts, SettingsTab::remoteKeys};
}

QString SettingsTabInfo::rawValue(SettingsTab tab) {
    switch (tab) {
    case SettingsTab::general: return QStringLiteral("General");
    case SettingsTab::shortcuts: return QStringLiteral("Shortcuts");
    case SettingsTab::remoteKeys: break;
    }
    return QStringLiteral("Remote Keys");
}

// An empty callback is replaced with one that does nothing, because calling an empty std::function
// throws and the setup button calls openSetup without a check.
SettingsModel::SettingsModel(AppServices &services, std::function<void()> openSetup_, LoginItems &loginItems,
                             Notices &notices, bool offersTakingVolumeKeysForGood, QObject *parent)
    : QObject(parent), openSetup(std::move(openSetup_)), m_services(services), m_loginItems(loginItems),
      m_notices(notices), m_offersTakingVolumeKeysForGood(offersTakingVolumeKeysForGood) {
    if (!openSetup)
        openSetup = [] {};
}

bool SettingsModel::usesVolumeKeys() const { return m_services.keyRouter().usesVolumeKeys(); }

// Like the other setters here, writes to the service first and signals afterwards: the view
// answers the signal by reading the value back, so the other order would show the old one.
void SettingsModel::setUsesVolumeKeys(bool on) {
    m_services.keyRouter().setUsesVolumeKeys(on);
    emit switchesChanged();
}

bool SettingsModel::showsVolumeIndicator() const { return m_services.keyRouter().showsVolumeIndicator(); }

void SettingsModel::setShowsVolumeIndicator(bool on) {
    m_services.keyRouter().setShowsVolumeIndicator(on);
    emit switchesChanged();
}

bool SettingsModel::takesVolumeKeysForGood() const { return m_services.keyRouter().takesVolumeKeysForGood(); }

void SettingsModel::setTakesVolumeKeysForGood(bool on) {
    m_services.keyRouter().setTakesVolumeKeysForGood(on);
    emit switchesChanged();
}

bool SettingsModel::turnsOffTVOnAnyInput() const { return m_services.power().turnsOffTVOnAnyInput(); }

void SettingsModel::setTurnsOffTVOnAnyInput(bool on) {
    m_services.power().setTurnsOffTVOnAnyInput(on);
    emit switchesChanged();
}

bool SettingsModel::remoteModeKeepsScreenAwake() const { return m_services.remoteMode().keepsScreenAwake(); }

void SettingsModel::setRemoteModeKeepsScreenAwake(bool on) {
    m_services.remoteMode().setKeepsScreenAwake(on);
    emit switchesChanged();
}

// Asks the login items each time and keeps no value of its own, so the switch follows the system's
// state, not the last click.
bool SettingsModel::opensAtLogin() const { return m_loginItems.status() == LoginItemStatus::enabled; }

// The click has already flipped the toggle. The signal is sent whatever came of the request, and
// render() then sets the toggle to the status actually found.
void SettingsModel::setOpensAtLogin(bool on) {
    LoginItem::setEnabled(on, m_notices, m_loginItems);
    emit switchesChanged();
}

// The three pages must exist before setTab() at the end, because render() sets widgets on all of
// them, not just on the page shown. The signals are connected after the pages for the same reason.
SettingsView::SettingsView(SettingsModel &model, BoxChooserView::MakeDiscovery makeDiscovery, QWidget *parent)
    : QWidget(parent), m_model(model) {
    setFont(tvFont(fontPixelSize));
    TVButtonStyle{TVPalette::text(), false, QSizeF(150, 32)}.apply(this);
    setFixedWidth(contentWidth);

    auto *tabBar = new QWidget;
    auto *tabLayout = new QHBoxLayout(tabBar);
    tabLayout->setContentsMargins(0, 0, 0, 0);
    tabLayout->setSpacing(8);
    tabLayout->addStretch(1);
    for (SettingsTab tab : SettingsTabInfo::allCases()) {
        auto *button = new TVButton(SettingsTabInfo::rawValue(tab));
        connect(button, &QAbstractButton::clicked, this, [this, tab] { setTab(tab); });
        m_tabButtons.insert(tab, button);
        tabLayout->addWidget(button);
    }
    tabLayout->addStretch(1);

    m_pages.insert(SettingsTab::general, makeGeneralTab(std::move(makeDiscovery)));
    m_pages.insert(SettingsTab::shortcuts, makeShortcutsTab());
    m_pages.insert(SettingsTab::remoteKeys, makeRemoteKeysTab());

    // Only the tab shown takes room, so the window's height follows it.
    auto *layout = tvColumn(this, 16);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->addWidget(tabBar);
    for (QWidget *page : std::as_const(m_pages))
        layout->addWidget(page);

    AppServices &services = m_model.services();
    connect(&services.tvStore(), &TVStore::selectedChanged, this, &SettingsView::render);
    connect(&services.tvStore(), &TVStore::statusChanged, this, &SettingsView::render);
    connect(&services.cec(), &CECSupport::hardwareCountChanged, this, &SettingsView::render);
    connect(&services.hotKeys(), &GlobalHotKeys::hotKeysChanged, this, &SettingsView::render);
    connect(&services.hotKeys(), &GlobalHotKeys::recordingChanged, this, &SettingsView::render);
    connect(&m_model, &SettingsModel::switchesChanged, this, &SettingsView::render);
    setTab(SettingsTab::general);
}

// Hides the other pages and keeps them, so a change of tab loses nothing in them. render() runs at
// the end to bring the new page's contents up to date.
void SettingsView::setTab(SettingsTab tab) {
    m_tab = tab;
    for (auto it = m_pages.cbegin(); it != m_pages.cend(); ++it)
        it.value()->setVisible(it.key() == tab);
    for (auto it = m_tabButtons.cbegin(); it != m_tabButtons.cend(); ++it) {
        // A style is applied to every button, not only the new one, so that the tab left behind
        // loses its highlight.
        TVButtonStyle{TVPalette::text(), it.key() == tab, QSizeF(150, 32)}.apply(it.value());
        // The highlight can only be seen; the description tells a screen reader which tab is
        // selected.
        it.value()->setAccessibleDescription(it.key() == tab ? QStringLiteral("selected") : QString());
    }
    render();
}

// Makes the controls and their connections but leaves the changing parts blank: the TV's name, its
// status, the setup button's text and the check marks come from render().
QWidget *SettingsView::makeGeneralTab(BoxChooserView::MakeDiscovery makeDiscovery) {
    AppServices &services = m_model.services();
    const QString appName = services.environment.appName;

    m_tvName = new TVLabel(QString(), TVPalette::text());
    m_tvStatus = callout(QString());
    m_setup = new TVButton;
    connect(m_setup, &QAbstractButton::clicked, this, [this] { m_model.openSetup(); });
    m_report = new TVButton(QStringLiteral("Create Report…"));
    // The captured name is itself a reference to the model's services, so it stays valid after
    // this function returns, as long as those services outlive the view.
    connect(m_report, &QAbstractButton::clicked, this, [&services] { showCompatibilityReport(services); });
    auto *tv = new QWidget;
    auto *tvLayout = tvColumn(tv, 14);
    tvLayout->addWidget(new TVRow(TVRow::twoLineLabel(m_tvName, m_tvStatus), m_setup));
    tvLayout->addWidget(
        new TVRow(TVRow::twoLineLabel(new TVLabel(QStringLiteral("Compatibility report"), TVPalette::text()),
                                      callout(QStringLiteral("Shows what ") + appName +
                                              QStringLiteral(" finds on your network and how your TV answers."))),
                  m_report));

    m_volumeKeys = new TVToggleRow(QStringLiteral("Use the volume keys for the TV"));
    // The toggles are connected by clicked, not toggled: setChecked() in render() sends no
    // clicked, so showing a value doesn't write it back to the service and start another round of
    // signals.
    connect(m_volumeKeys->toggle(), &QAbstractButton::clicked, this,
            [this](bool on) { m_model.setUsesVolumeKeys(on); });
    m_indicator = new TVToggleRow(QStringLiteral("Show a volume indicator"));
    connect(m_indicator->toggle(), &QAbstractButton::clicked, this,
            [this](bool on) { m_model.setShowsVolumeIndicator(on); });
    m_forGood = new TVToggleRow(QStringLiteral("Take the volume keys from the desktop"),
                                appName +
                                    QStringLiteral(" then sets the computer's volume itself when a key isn't for the "
                                                   "TV, and the desktop's own volume indicator no longer shows. "
                                                   "Takes effect when ") +
                                    appName + QStringLiteral(" starts again."));
    connect(m_forGood->toggle(), &QAbstractButton::clicked, this,
            [this](bool on) { m_model.setTakesVolumeKeysForGood(on); });
    m_forGood->setVisible(m_model.offersTakingVolumeKeysForGood());
    auto *keyboard = new QWidget;
    auto *keyboardLayout = tvColumn(keyboard, 14);
    keyboardLayout->addWidget(m_volumeKeys);
    keyboardLayout->addWidget(m_indicator);
    keyboardLayout->addWidget(m_forGood);
    keyboardLayout->addWidget(new VolumeKeyNotice(services.keyRouter(), appName, [] {}));

    m_anyInput = new TVToggleRow(
        QStringLiteral("Turn off the TV even when it shows another input"),
        QStringLiteral("Switches the TV to this computer first, then turns it off. Takes a few seconds."));
    connect(m_anyInput->toggle(), &QAbstractButton::clicked, this,
            [this](bool on) { m_model.setTurnsOffTVOnAnyInput(on); });
    auto *powerNotice = new CECMissingNotice(TVPalette::secondaryText());
    powerNotice->setFont(tvFont(TVTextStyle::callout));
    m_powerNotice = powerNotice;
    m_login = new TVToggleRow(QStringLiteral("Open ") + appName + QStringLiteral(" at login"));
    connect(m_login->toggle(), &QAbstractButton::clicked, this, [this](bool on) { m_model.setOpensAtLogin(on); });
    auto *power = new QWidget;
    auto *powerLayout = tvColumn(power, 14);
    powerLayout->addWidget(m_anyInput);
    powerLayout->addWidget(m_powerNotice);
    powerLayout->addWidget(m_login);

    m_boxCard = new BoxCard(services.boxStore(), std::move(makeDiscovery));

    auto *general = new QWidget;
    auto *layout = tvColumn(general, 16);
    layout->addWidget(cardRow(new TVCard(QStringLiteral("TV"), QStringLiteral("tv"), tv),
                              new TVCard(QStringLiteral("Keyboard"), QStringLiteral("keyboard"), keyboard)));
    layout->addWidget(
        cardRow(m_boxCard, new TVCard(QStringLiteral("Power & Startup"), QStringLiteral("power"), power)));
    return general;
}

// Rows are appended in the order of allActions(), and shortcutRow() finds them by that position.
// They start without a note; render() supplies it.
QWidget *SettingsView::makeShortcutsTab() {
    AppServices &services = m_model.services();
    auto *content = new QWidget;
    auto *layout = tvColumn(content, 14);
    for (Action action : GlobalHotKeys::allActions()) {
        auto *row = new ShortcutRecorderRow(action, services.hotKeys(), std::nullopt);
        m_shortcutRows.append(row);
        layout->addWidget(row);
    }
    m_restoreLabel = callout(QString(), TVPalette::red());
    m_restore = new TVButton(QStringLiteral("Restore Defaults"));
    connect(m_restore, &QAbstractButton::clicked, this, &SettingsView::restoreDefaults);
    auto *control = new QWidget;
    auto *controlLayout = new QHBoxLayout(control);
    controlLayout->setContentsMargins(0, 0, 0, 0);
    controlLayout->setSpacing(4);
    controlLayout->addWidget(m_restore);
    controlLayout->addSpacing(18); // the width of a row's turn-off button
    layout->addWidget(new TVRow(
        TVRow::twoLineLabel(callout(QStringLiteral("Defaults: ") + defaultShortcutsText()), m_restoreLabel), control));
    auto *notice = new CECMissingNotice(TVPalette::secondaryText());
    notice->setFont(tvFont(TVTextStyle::callout));
    m_shortcutsNotice = notice;
    layout->addWidget(m_shortcutsNotice);
    return new TVCard(QStringLiteral("Shortcuts"), QStringLiteral("keyboard"), content);
}

// The card gets its keep-awake switch as a pair of functions, one to read and one to write, so the
// value passes through the model and its change signal like the switches of the other tabs.
QWidget *SettingsView::makeRemoteKeysTab() {
    m_remoteKeys =
        new RemoteKeysCard(m_model.services().remoteKeys(), std::nullopt,
                           RemoteKeysCard::Binding{[this] { return m_model.remoteModeKeepsScreenAwake(); },
                                                   [this](bool on) { m_model.setRemoteModeKeepsScreenAwake(on); }});
    return m_remoteKeys;
}

// Explains why an action can't be used, or returns nothing when no note is due. Switching to the
// computer and turning the TV off get no note even when unavailable. A missing TV is named before
// any limit of the TV: with none chosen, nextInput gives "Choose your TV first.", and with one
// chosen that can't do it, the text about switching inputs. The remaining actions share the last
// text, and remoteMode's also serves the Remote Keys tab.
std::optional<QString> SettingsView::unavailableNote(Action action, const HotKeyActions &available, bool tvIsChosen) {
    if (action == Action::switchToMac || action == Action::turnOffTV || available.contains(action))
        return std::nullopt;
    if (!tvIsChosen)
        return QStringLiteral("Choose your TV first.");
    if (action == Action::nextInput)
        return QStringLiteral("This TV can't switch inputs from the computer.");
    return QStringLiteral("This TV has no remote here. For a Google TV, see Change TV…");
}

QString SettingsView::defaultShortcutsText() {
    QStringList texts;
    for (Action action : GlobalHotKeys::allActions())
        texts << GlobalHotKeys::keyDisplayString(GlobalHotKeys::defaultHotKey(action));
    return joinedAsList(texts);
}

// An action missing from the map counts as a difference, so after a shortcut has been turned off
// the defaults can still be restored.
bool SettingsView::hotKeysAreDefaults(const QMap<Action, HotKey> &hotKeys) {
    for (Action action : GlobalHotKeys::allActions()) {
        const auto found = hotKeys.constFind(action);
        const HotKey standard = GlobalHotKeys::defaultHotKey(action);
        if (found == hotKeys.constEnd() || found->keyCode != standard.keyCode || found->modifiers != 0x900)
            return false;
    }
    return true;
}

// Failed actions without an entry in the map are passed over, as there are no keys to name. If
// nextInput and remoteMode failed and only remoteMode has keys, the message names one shortcut; if
// neither has, there is no message. With inDesktop the texts are bindings for the user to enter in
// the desktop's settings.
std::optional<QString> SettingsView::restoreFailureMessage(const QList<Action> &failed,
                                                           const QMap<Action, HotKey> &hotKeys, bool inDesktop) {
    QStringList texts;
    for (Action action : failed)
        if (hotKeys.contains(action))
            texts << (inDesktop ? GlobalHotKeys::desktopBinding(hotKeys.value(action), action)
                                : GlobalHotKeys::keyDisplayString(hotKeys.value(action)));
    if (texts.isEmpty())
        return std::nullopt;
    if (inDesktop)
        return QStringLiteral("This desktop doesn't let apps set up shortcuts. Add them in the desktop's keyboard "
                              "settings as custom shortcuts: ") +
               joinedAsList(texts) + QStringLiteral(".");
    return joinedAsList(texts) + QStringLiteral(" couldn't be set up. Another app may be using it.");
}

// The map is read after the restore, so the message names the keys just restored. A restore
// without failures overwrites an earlier message with nothing. The render() is needed because the
// message has no signal of its own, and one set off by the hot keys during the restore would still
// show the old text.
void SettingsView::restoreDefaults() {
    GlobalHotKeys &hotKeys = m_model.services().hotKeys();
    const QList<Action> failed = hotKeys.restoreDefaultHotKeys();
    m_restoreMessage = restoreFailureMessage(failed, hotKeys.hotKeys(), hotKeys.needsDesktopBindings());
    render();
}

TVButton *SettingsView::tabButton(SettingsTab tab) const { return m_tabButtons.value(tab); }

QWidget *SettingsView::page(SettingsTab tab) const { return m_pages.value(tab); }

// Relies on the rows being in the order of allActions(). An action not in that list has index -1,
// for which value() returns null.
ShortcutRecorderRow *SettingsView::shortcutRow(Action action) const {
    return m_shortcutRows.value(GlobalHotKeys::allActions().indexOf(action));
}

// Reads every value anew and sends nothing back, so it can run after any signal and any number of
// times. A new control whose state can change belongs here, not only in the method that makes it.
void SettingsView::render() {
    AppServices &services = m_model.services();
    const std::optional<TVIdentity> &tv = services.tvStore().selected();
    m_tvName->setText(tv ? tv->tvDisplayName() : QStringLiteral("No TV Set Up"));
    m_tvStatus->setText(statusLine(services.tvStore().status().kind()));
    m_setup->setText(tv ? QStringLiteral("Change TV…") : QStringLiteral("Set Up…"));

    m_volumeKeys->toggle()->setChecked(m_model.usesVolumeKeys());
    m_indicator->toggle()->setChecked(m_model.showsVolumeIndicator());
    // The indicator and the choice to take the keys mean nothing while the volume keys aren't
    // used. They are disabled but keep their check marks, so the user's choices are still there
    // when the first switch is turned on again.
    m_indicator->setEnabled(m_model.usesVolumeKeys());
    m_forGood->toggle()->setChecked(m_model.takesVolumeKeysForGood());
    m_forGood->setEnabled(m_model.usesVolumeKeys());
    const bool noCEC = hasNoCEC(services.cec().hardwareCount());
    m_anyInput->toggle()->setChecked(m_model.turnsOffTVOnAnyInput());
    m_anyInput->setEnabled(!noCEC);
    m_powerNotice->setVisible(noCEC);
    m_login->toggle()->setChecked(m_model.opensAtLogin());

    const HotKeyActions available = services.availableHotKeyActions();
    for (ShortcutRecorderRow *row : std::as_const(m_shortcutRows)) {
        // The note and the enabled state are set separately: a row can be disabled without a note,
        // as for the two actions that unavailableNote() leaves out.
        row->setNote(unavailableNote(row->action(), available, tv.has_value()));
        row->setEnabled(available.contains(row->action()));
    }
    m_restoreLabel->setText(m_restoreMessage.value_or(QString()));
    m_restoreLabel->setVisible(m_restoreMessage.has_value());
    const GlobalHotKeys &hotKeys = services.hotKeys();
    // Off while a shortcut is being recorded, so that a restore can't change the keys underneath
    // the recording, and off when there is nothing to restore.
    m_restore->setEnabled(!hotKeys.recording() && !hotKeysAreDefaults(hotKeys.hotKeys()));
    m_shortcutsNotice->setVisible(noCEC);

    m_remoteKeys->setNote(unavailableNote(Action::remoteMode, available, tv.has_value()));
}

// The login items and notices are read from m_dependencies, not from the parameter, which has been
// moved from by then. m_dependencies must therefore stay declared before both. A null pointer
// there selects the program's own instance.
SettingsWindowController::SettingsWindowController(AppServices &services, std::function<void()> openSetup,
                                                   Dependencies dependencies, QObject *parent)
    : QObject(parent), m_services(services), m_openSetup(std::move(openSetup)), m_dependencies(std::move(dependencies)),
      m_loginItems(m_dependencies.loginItems ? *m_dependencies.loginItems : LoginItems::mainApp()),
      m_notices(m_dependencies.notices ? *m_dependencies.notices : WindowNotices::shared()),
      m_window(new QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                                        Qt::WindowMinimizeButtonHint)) {
    m_window->setWindowTitle(services.environment.appName + QStringLiteral(" Settings"));
    applyTVWindowStyle(m_window);
    // The window takes its content's size, also when the tab shown changes it.
    auto *layout = new QVBoxLayout(m_window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// The window has no parent that would delete it. Deleting it here also takes the view inside it
// before the base class deletes the model, a child of this object to which the view holds a
// reference.
SettingsWindowController::~SettingsWindowController() { delete m_window; }

// An open window is only brought forward, with its tab and contents as they were. A closed one
// gets a new model and view, so it starts on the General tab and without an old restore message.
// The portal is asked only on Wayland, as the first condition ends the test elsewhere, and the
// answer is kept for later openings.
void SettingsWindowController::show() {
    if (!m_window->isVisible()) {
        // The view goes first because it refers to the model.
        delete m_view;
        delete m_model;
        // Asked once, at the first opening: the portal's answer is a blocking wait.
        if (!m_offersTakingVolumeKeysForGood)
            m_offersTakingVolumeKeysForGood =
                DisplayServer::isWayland() &&
                GlobalShortcutsPortal::answers(QDBusConnection::sessionBus(), m_services.environment.bundleIdentifier,
                                               PortalVolumeKeyTapBackend::probeTimeout);
        m_model =
            new SettingsModel(m_services, m_openSetup, m_loginItems, m_notices, *m_offersTakingVolumeKeysForGood, this);
        // The discovery maker is copied, as is the setup callback above, since each later opening
        // needs them again.
        m_view = new SettingsView(*m_model, m_dependencies.makeDiscovery);
        m_window->layout()->addWidget(m_view);
        // Fits the window to the new view before it is presented, so that it doesn't appear in the
        // size of the previous one.
        m_window->adjustSize();
    }
    presentWindow(m_window);
    LogChannel::ui().info(QStringLiteral("Settings window opened"));
}

} // namespace halvorane
