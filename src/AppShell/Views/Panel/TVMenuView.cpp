/*
 * Builds the panel's widgets once, in the constructor, and from then on only updates them: signals
 * from the store, the services and the model lead to render(), which reads the current state
 * afresh. Clicks go the other way, from the buttons to the model and its services. Powering off is
 * spread over time: powerOff() swaps the live screen for a picture, m_shrink squeezes it, and the
 * end of the animation sends the command and restores the view. Presses that no control takes are
 * followed by the mouse handlers until they become a drag of the panel.
 */
#include "AppShell/Views/Panel/TVMenuView.h"

#include "AppShell/AppServices.h"
#include "AppShell/Views/Kit/TVButtonStyle.h"
#include "AppShell/Views/Kit/TVLabel.h"
#include "AppShell/Views/Kit/TVPalette.h"
#include "AppShell/Views/Kit/TVRoundedPanel.h"
#include "AppShell/Views/Kit/TVTextStyle.h"
#include "AppShell/Views/Notices/CECMissingNotice.h"
#include "AppShell/Views/Panel/MenuModel.h"
#include "AppShell/Views/Panel/MenuRowButton.h"
#include "AppShell/Views/Panel/TVMenuCloseButton.h"
#include "AppShell/Views/Panel/TVMenuDim.h"
#include "AppShell/Views/Panel/TVMenuList.h"
#include "AppShell/Views/Panel/TVMenuScreen.h"
#include "AppShell/Views/Panel/TVScreenView.h"
#include "AppShell/Views/Panel/TVStand.h"
#include "AppShell/Views/Panel/TVStatusLight.h"
#include "CoreKit/LogChannel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace halvorane {

namespace {

constexpr int contentWidth = 340;
constexpr int screenHeight = 196;
// How far the pointer must travel from the press before it counts as a drag, so that a slightly
// shaky click doesn't move the panel.
constexpr int dragDistance = 4;
// Just above zero: of the 196 pixels about 2.4 remain, a thin bright line rather than nothing.
constexpr double poweredOffScale = 0.012;

} // namespace

TVMenuView::TVMenuView(MenuModel &model, StatusItemWindows::Notice volumeKeyNotice, QWidget *parent)
    : QWidget(parent), m_model(model) {
    setFixedWidth(contentWidth);
    setFont(tvFont(TVTextStyle::body));
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);

    // The bezel: the card colour in a rounded rectangle of radius 16, its border 3 wide inside.
    m_bezel = new TVRoundedPanel(TVPalette::card(), 16, this);
    m_bezel->setBorder(TVPalette::cardBorder(), 3);
    auto *card = new QVBoxLayout(m_bezel);
    card->setSpacing(0);
    // No margin at the bottom, for the button strip brings its own 10 there.
    card->setContentsMargins(11, 11, 11, 0);
    card->addWidget(makeScreen());
    card->addWidget(makeNotices(std::move(volumeKeyNotice)));
    card->addWidget(makeBottomStrip());
    layout->addWidget(m_bezel);
    layout->addWidget(new TVStand(this), 0, Qt::AlignHCenter);

    // In no layout, so it is placed by hand over the bezel's top left corner; render() keeps it on
    // top.
    m_close = new TVMenuCloseButton(m_bezel);
    m_close->move(3, 3);
    connect(m_close, &TVMenuCloseButton::clicked, this, [this] { m_model.closePanel(); });

    // Ctrl+, opens the settings while the panel has the keyboard.
    auto *settings = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma), this);
    connect(settings, &QShortcut::activated, this, [this] { m_model.openSettings(); });

    // InQuad starts slowly: after 100 of the 200 ms only a quarter of the way is done, so the
    // scale is 1 - 0.25 x 0.988 = 0.753.
    m_shrink = new QVariantAnimation(this);
    m_shrink->setDuration(200);
    m_shrink->setEasingCurve(QEasingCurve::InQuad);
    m_shrink->setStartValue(1.0);
    m_shrink->setEndValue(poweredOffScale);
    connect(m_shrink, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_screenScale = value.toDouble();
        m_screen->setScale(m_screenScale);
    });
    connect(m_shrink, &QVariantAnimation::finished, this, [this] {
        // A task of its own once the animation has ended, as the button's action.
        QTimer::singleShot(0, this, [this] {
            // The panel closes before the TV is told to turn off. The rest puts the live screen
            // back and allows the next power-off. The timer is bound to this view, so nothing here
            // runs if the view is destroyed first.
            m_model.closePopover();
            m_model.services().power().turnTVOff(PowerActions::Source::menu);
            m_isPoweringOff = false;
            m_screenScale = 1;
            m_screen->setPicture({});
            m_screen->setScale(1);
            m_screenView->show();
        });
    });

    TVStore &store = model.services().tvStore();
    // The view is the context object of each connection below, so an old view stops rendering once
    // it is destroyed. The widgets render() touches must exist by now.
    const auto rerender = [this] { render(); };
    connect(&store, &TVStore::selectedChanged, this, rerender);
    connect(&store, &TVStore::statusChanged, this, rerender);
    connect(&store, &TVStore::isRefusedChanged, this, rerender);
    connect(&store, &TVStore::isNotAnsweringChanged, this, rerender);
    connect(&model.services().cec(), &CECSupport::hardwareCountChanged, this, rerender);
    connect(&model.services().power(), &PowerActions::isBusyChanged, this, rerender);
    connect(&model.services().keyTap(), &MediaKeyTap::isRunningChanged, this, rerender);
    connect(&model.services().keyRouter(), &VolumeKeyRouter::hasKeyTapPermissionChanged, this, rerender);
    connect(&model, &MenuModel::screenCountChanged, this, rerender);
    connect(&model, &MenuModel::isPanelDetachedChanged, this, rerender);
    // Needed although m_isMenuOpen is already false: the dim and the list were made without being
    // hidden and would appear with the panel.
    setMenuOpen(false);
    render();
}

TVMenuView::~TVMenuView() = default;

// The layers share one grid cell and stack in the order they are made: the screen view, the dim,
// then the list. The corners are raised last to cover them all.
QWidget *TVMenuView::makeScreen() {
    m_screen = new TVMenuScreen(screenHeight, m_bezel);
    auto *layers = new QGridLayout(m_screen);
    layers->setContentsMargins(0, 0, 0, 0);
    m_screenView = new TVScreenView(m_model, m_screen);
    layers->addWidget(m_screenView, 0, 0);

    // While the menu is open: the screen dimmed, a click on it closes the menu, the list over it.
    m_dim = new TVMenuDim([this] { setMenuOpen(false); }, m_screen);
    m_dim->setObjectName(QStringLiteral("dim"));
    layers->addWidget(m_dim, 0, 0);
    m_menu = new TVMenuList(m_screen);
    m_menu->setObjectName(QStringLiteral("menuList"));
    const QString &app = m_model.services().environment.appName;
    connect(m_menu->addRow(QStringLiteral("Settings…"), QStringLiteral("gearshape"), QStringLiteral("Ctrl+,")),
            &MenuRowButton::clicked, this, [this] { m_model.openSettings(); });
    connect(m_menu->addRow(QStringLiteral("Help"), QStringLiteral("questionmark.circle")), &MenuRowButton::clicked,
            this, [this] { m_model.openHelp(); });
    // Without an updater the row is left out, so the captured pointer is never null in the
    // handler.
    if (UpdateCheck *updater = m_model.services().controls.updater) {
        connect(m_menu->addRow(QStringLiteral("Check for Updates…"), QStringLiteral("arrow.down.circle")),
                &MenuRowButton::clicked, this, [this, updater] {
                    m_model.closePopover();
                    updater->checkForUpdates();
                });
    }
    // Shift-click on the About row opens the Debug window.
    MenuRowButton *about = m_menu->addRow(QStringLiteral("About ") + app, QStringLiteral("info.circle"));
    // The clicked signal carries no modifiers, so the row itself is asked which keys were held.
    connect(about, &MenuRowButton::clicked, this, [this, about] {
        if (about->clickModifiers().testFlag(Qt::ShiftModifier))
            m_model.openDebugWindow();
        else
            m_model.openAbout();
    });
    connect(m_menu->addRow(QStringLiteral("Quit ") + app, QStringLiteral("xmark.circle")), &MenuRowButton::clicked,
            this, [] { QCoreApplication::quit(); });
    layers->addWidget(m_menu, 0, 0, Qt::AlignCenter);
    m_screen->raiseCorners();
    return m_screen;
}

// Makes the notices up front, in the order notices() reports them; renderNotices() then decides
// which of them show.
QWidget *TVMenuView::makeNotices(StatusItemWindows::Notice volumeKeyNotice) {
    m_notices = new QWidget(m_bezel);
    auto *layout = new QVBoxLayout(m_notices);
    layout->setSpacing(6);
    layout->setContentsMargins(0, 8, 0, 0);
    auto *refusal = new TVLabel(QStringLiteral("The TV refused the command. Check the TV's device permissions and "
                                               "allow this computer (Samsung: Settings > General > External Device "
                                               "Manager > Device Connect Manager)."),
                                TVPalette::amber(), m_notices);
    refusal->setFont(tvFont(TVTextStyle::caption));
    refusal->setWordWrap(true);
    m_refusal = refusal;
    layout->addWidget(m_refusal);
    AppServices &services = m_model.services();
    // With an empty function m_volumeKeyNotice stays null, which is why it is tested before each
    // later use.
    if (volumeKeyNotice) {
        m_volumeKeyNotice =
            volumeKeyNotice(services.keyRouter(), services.environment.appName, [this] { m_model.closePopover(); });
        m_volumeKeyNotice->setParent(m_notices);
        layout->addWidget(m_volumeKeyNotice);
    }
    auto *noCEC = new CECMissingNotice(TVPalette::secondaryText(), m_notices);
    noCEC->setFont(tvFont(TVTextStyle::caption));
    m_noCEC = noCEC;
    layout->addWidget(m_noCEC);
    return m_notices;
}

// Makes the buttons and the status light; what depends on state (enabled, visible, most tooltips)
// is left to render().
QWidget *TVMenuView::makeBottomStrip() {
    auto *strip = new QWidget(m_bezel);
    auto *layout = new QHBoxLayout(strip);
    layout->setSpacing(8);
    layout->setContentsMargins(0, 10, 0, 10);
    TVButtonStyle{}.apply(strip);

    auto *menu = new TVButton(QStringLiteral("Menu"), QStringLiteral("line.3.horizontal"), strip);
    menu->setObjectName(QStringLiteral("menuToggle"));
    menu->setToolTip(QStringLiteral("Settings, Help and Quit"));
    connect(menu, &TVButton::clicked, this, [this] { setMenuOpen(!m_isMenuOpen); });
    m_statusLight = new TVStatusLight(m_model.services().tvStore(), strip);
    m_switch = new TVButton(QStringLiteral("Computer"), QStringLiteral("laptopcomputer"), strip);
    m_switch->setObjectName(QStringLiteral("switch"));
    m_switch->setAccessibleName(QStringLiteral("Turn On TV & Switch to Computer"));
    connect(m_switch, &TVButton::clicked, this, [this] {
        m_model.closePopover();
        m_model.services().power().switchTVToMac(PowerActions::Source::menu);
    });
    m_remote = new TVButton(QStringLiteral("Remote"), QStringLiteral("av.remote"), strip);
    m_remote->setObjectName(QStringLiteral("remote"));
    m_remote->setAccessibleName(QStringLiteral("Open Remote"));
    connect(m_remote, &TVButton::clicked, this, [this] { toggleRemote(); });
    m_power = new TVButton({}, QStringLiteral("power"), strip);
    m_power->setObjectName(QStringLiteral("power"));
    m_power->setAccessibleName(QStringLiteral("Turn Off TV"));
    TVButtonStyle{TVPalette::red(), false, std::nullopt}.apply(m_power);
    connect(m_power, &TVButton::clicked, this, [this] { powerOff(); });

    layout->addWidget(menu);
    // Equal stretches on both sides keep the light midway between the menu button and the
    // right-hand group, also when the switch button is hidden.
    layout->addStretch(1);
    layout->addWidget(m_statusLight);
    layout->addStretch(1);
    layout->addWidget(m_switch);
    layout->addWidget(m_remote);
    layout->addWidget(m_power);
    return strip;
}

// Sets the widgets even if the state is unchanged, so it can be called again to reapply it.
void TVMenuView::setMenuOpen(bool open) {
    m_isMenuOpen = open;
    m_dim->setVisible(open);
    m_menu->setVisible(open);
}

// "Turn Off TV" with a shortcut displayed as "Ctrl+F9" becomes "Turn Off TV (Ctrl+F9)". Without
// hot keys, or without a shortcut for the action, the text comes back unchanged.
QString TVMenuView::withShortcut(const QString &text, GlobalHotKeys::Action action) const {
    const HotKeyShortcuts *hotKeys = m_model.services().controls.hotKeys;
    const std::optional<QString> shortcut = hotKeys ? hotKeys->displayString(action) : std::nullopt;
    return shortcut ? text + QStringLiteral(" (") + *shortcut + QStringLiteral(")") : text;
}

// The panel closes in every case, even when there is no remote mode to open.
void TVMenuView::toggleRemote() {
    m_model.closePopover();
    RemoteModeSwitch *remoteMode = m_model.services().controls.remoteMode;
    if (!remoteMode) {
        LogChannel::ui().info(QStringLiteral("Remote mode not available yet"));
        return;
    }
    if (remoteMode->isOpen())
        remoteMode->exitRemoteMode();
    else
        remoteMode->enterRemoteMode();
}

// A second call during the animation still closes the menu but doesn't restart the sequence;
// m_isPoweringOff falls again only after the command has been sent.
void TVMenuView::powerOff() {
    setMenuOpen(false);
    if (m_isPoweringOff)
        return;
    m_isPoweringOff = true;
    // The card shrinks to 1.2 % of its height about its centre, like a tube TV switching off.
    m_screen->setPicture(m_screenView->grab());
    // The view lies over m_screen and would hide the picture that m_screen paints. At scale 1 the
    // picture fills the same area, so the exchange doesn't show.
    m_screenView->hide();
    m_shrink->start();
}

bool TVMenuView::volumeKeyHintApplies() const {
    AppServices &services = m_model.services();
    if (!services.tvStore().selected())
        return false;
    const VolumeKeyRoute route = services.keyRouter().route();
    return route == VolumeKeyRoute::noPermission || route == VolumeKeyRoute::eventTapOff;
}

// isVisibleTo(this) asks whether a notice would show if this view did, so the answer also holds
// while the panel itself is hidden.
QStringList TVMenuView::notices() const {
    QStringList shown;
    if (m_refusal->isVisibleTo(this))
        shown << QStringLiteral("refused");
    if (m_volumeKeyNotice && m_volumeKeyNotice->isVisibleTo(this))
        shown << QStringLiteral("volumeKeys");
    if (m_noCEC->isVisibleTo(this))
        shown << QStringLiteral("noCEC");
    return shown;
}

void TVMenuView::renderNotices() {
    AppServices &services = m_model.services();
    // An absent count is not the same as zero: only a count of exactly 0 brings up the CEC notice.
    const std::optional<int> &count = services.cec().hardwareCount();
    const bool refused = services.tvStore().isRefused();
    const bool hint = m_volumeKeyNotice && volumeKeyHintApplies();
    const bool noCEC = count && *count == 0;
    m_refusal->setVisible(refused);
    if (m_volumeKeyNotice)
        m_volumeKeyNotice->setVisible(hint);
    m_noCEC->setVisible(noCEC);
    // Hiding the container too removes its 8-pixel top margin when no notice applies.
    m_notices->setVisible(refused || hint || noCEC);
}

// Works from the current state alone, so it may run any number of times and in any order of
// signals.
void TVMenuView::render() {
    AppServices &services = m_model.services();
    renderNotices();
    // An attached panel closes when it loses the keyboard; a detached one stays open and needs the
    // button.
    m_close->setVisible(m_model.isPanelDetached());
    m_close->raise();
    m_statusLight->update();

    const bool twoScreens = m_model.screenCount() >= 2;
    // Both power buttons are disabled while a power action runs or when the CEC hardware doesn't
    // count as present.
    const bool canPower = !services.power().isBusy() && CECSupport::countsAsPresent(services.cec().hardwareCount());
    m_switch->setVisible(twoScreens);
    m_switch->setEnabled(canPower);
    m_switch->setToolTip(
        withShortcut(QStringLiteral("Turn On TV & Switch to Computer"), GlobalHotKeys::Action::switchToMac));
    m_power->setEnabled(canPower);
    m_power->setToolTip(withShortcut(QStringLiteral("Turn Off TV"), GlobalHotKeys::Action::turnOffTV));

    // With two screens the switch button is shown as well, so the remote button drops its text to
    // make room. The layout is then told that its size has changed.
    m_remote->setText(twoScreens ? QString() : QStringLiteral("Remote"));
    m_remote->updateGeometry();
    const TVStore &store = services.tvStore();
    const bool remoteKeys = store.features().testFlag(TVFeature::remoteKeys);
    m_remote->setEnabled(remoteKeys);
    // When the button is disabled, its tooltip gives the reason: no TV chosen, or a chosen TV
    // without remote keys.
    if (remoteKeys)
        m_remote->setToolTip(withShortcut(QStringLiteral("Open Remote"), GlobalHotKeys::Action::remoteMode));
    else if (!store.selected())
        m_remote->setToolTip(QStringLiteral("Set up your TV first."));
    else
        m_remote->setToolTip(QStringLiteral("This TV has no remote here. For a Google TV, see Settings > Change TV…"));
}

// Reads everything afresh as the panel appears, without relying on a signal having come before.
void TVMenuView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    setMenuOpen(m_isMenuOpen);
    render();
}

void TVMenuView::mousePressEvent(QMouseEvent *event) {
    // Presses that no control took: the start of a possible drag of the panel.
    m_pressAt = event->globalPosition();
    m_isDragging = false;
    // Accepting the press keeps it from going on to the parent, and the moves and the release that
    // follow come here.
    event->accept();
}

void TVMenuView::mouseMoveEvent(QMouseEvent *event) {
    if (!m_pressAt || !(event->buttons() & Qt::LeftButton))
        return;
    // 3 across and 2 down is 3.6, still a click; 3 and 3 is 4.2, a drag. Once dragging, the
    // distance is no longer tested, so moving back towards the start doesn't interrupt it.
    if (!m_isDragging && QLineF(*m_pressAt, event->globalPosition()).length() < dragDistance)
        return;
    m_isDragging = true;
    // Repeated on each further move; TVPanelController::beginPanelDrag returns at once while its
    // own drag is running.
    m_model.beginPanelDrag();
}

// With no press on record, mouseMoveEvent ignores moves until the next press.
void TVMenuView::mouseReleaseEvent(QMouseEvent *) {
    m_pressAt.reset();
    m_isDragging = false;
}

} // namespace halvorane
