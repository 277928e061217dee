/*
 * Shows a volume panel on a chosen screen for a short time. showHUD() makes the panel at first
 * use, fills its view from the state function, places it, shows it and starts the timer that hides
 * it again; later calls reuse the hidden panel. forStore() ties this to a store whose signals lead
 * to stateChanged(), which refreshes the view but never brings the panel up.
 */
#include "AppShell/Views/VolumeHUD.h"

#include "AppShell/Views/WindowPresentation.h"
#include "TVKit/TVStore.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace halvorane {

namespace {

VolumeHUDView::State hudState(const TVStore &store) {
    using Kind = VolumeHUDView::State::Kind;
    const TVStore::Status &status = store.status();
    // Stands if the store reports a kind that none of the cases names.
    Kind kind = Kind::notConfigured;
    switch (status.kind()) {
    case TVStore::Status::Kind::reachable: kind = Kind::reachable; break;
    case TVStore::Status::Kind::unreachable: kind = Kind::unreachable; break;
    case TVStore::Status::Kind::notConfigured: kind = Kind::notConfigured; break;
    case TVStore::Status::Kind::checking: kind = Kind::checking; break;
    }
    return {store.isRefused(), kind, status.volume(), status.muted()};
}

} // namespace

VolumeHUD::VolumeHUD(std::function<VolumeHUDView::State()> state, std::chrono::milliseconds hideDelay, QObject *parent)
    : QObject(parent), m_state(std::move(state)) {
    m_hideTimer.setSingleShot(true);
    m_hideTimer.setTimerType(Qt::PreciseTimer);
    m_hideTimer.setInterval(hideDelay);
    // The timer is started by showHUD() alone, after the panel is made, so the panel exists when
    // this runs.
    connect(&m_hideTimer, &QTimer::timeout, this, [this] { m_panel->hide(); });
}

// The panel has no parent widget to delete it. The view goes with it as its child, and deleting a
// null pointer does nothing if nothing was ever shown.
VolumeHUD::~VolumeHUD() { delete m_panel; }

std::unique_ptr<VolumeHUD> VolumeHUD::forStore(TVStore &tvStore) {
    // The function keeps a reference, so the store must outlive the HUD. The connections end by
    // themselves when the HUD is destroyed.
    auto hud = std::make_unique<VolumeHUD>([&tvStore] { return hudState(tvStore); });
    QObject::connect(&tvStore, &TVStore::statusChanged, hud.get(), &VolumeHUD::stateChanged);
    QObject::connect(&tvStore, &TVStore::isRefusedChanged, hud.get(), &VolumeHUD::stateChanged);
    return hud;
}

void VolumeHUD::makePanel() {
    // Not managed by the window manager: never activated, never in the task bar, placed where asked.
    m_panel = new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint |
                                       Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput);
    m_panel->setAttribute(Qt::WA_TranslucentBackground);
    m_panel->setAttribute(Qt::WA_ShowWithoutActivating);
    m_panel->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_panel->setFixedSize(panelSize);
    setWindowLevel(m_panel, WindowLevel::statusBar);
    m_view = new VolumeHUDView(m_panel);
    m_view->setGeometry(QRect(QPoint(0, 0), panelSize));
}

std::optional<QPoint> VolumeHUD::placement(const QString &deviceName, const QList<Screen> &screens,
                                           std::optional<qsizetype> primary) {
    const Screen *chosen = nullptr;
    for (const Screen &screen : screens) {
        // The first screen of that name wins. If none has it, the primary screen serves, and
        // without a valid primary index there is no placement.
        if (screen.name == deviceName) {
            chosen = &screen;
            break;
        }
    }
    if (!chosen && primary && *primary >= 0 && *primary < screens.size())
        chosen = &screens[*primary];
    if (!chosen)
        return std::nullopt;
    // The frame's own x and y carry the screen's position in the desktop, so the result is a
    // desktop position.
    const QRect frame = chosen->visibleFrame;
    // Centred across the screen, the bottom edge 120 points above the visible frame's bottom.
    const int x = frame.x() + frame.width() / 2 - panelSize.width() / 2;
    const int y = frame.y() + frame.height() - bottomDistance - panelSize.height();
    return QPoint(x, y);
}

QList<VolumeHUD::Screen> VolumeHUD::systemScreens(std::optional<qsizetype> *primary) {
    QList<Screen> screens;
    const QList<QScreen *> system = QGuiApplication::screens();
    *primary = std::nullopt;
    for (QScreen *screen : system) {
        // Taken before the append below, so the current size is the index this screen is about to
        // get.
        if (screen == QGuiApplication::primaryScreen())
            *primary = screens.size();
        // The model name, or the screen's name where the model is empty; placement() compares the
        // device name with this.
        screens.append({screen->model().isEmpty() ? screen->name() : screen->model(), screen->availableGeometry()});
    }
    return screens;
}

void VolumeHUD::placePanel(const QString &deviceName) {
    std::optional<qsizetype> primary;
    const QList<Screen> screens = systemScreens(&primary);
    // With no screen to go by, the panel stays where it was.
    if (auto origin = placement(deviceName, screens, primary))
        m_panel->move(*origin);
}

void VolumeHUD::showHUD(const QString &deviceName) {
    if (!m_panel)
        makePanel();
    // Set before the panel is shown, so that it does not come up with the content of the last
    // time.
    m_view->setState(m_state());
    placePanel(deviceName);
    m_panel->show();
    m_panel->raise();
    // Starting a running timer begins the delay anew, so repeated calls keep the panel up.
    m_hideTimer.start();
}

void VolumeHUD::stateChanged() {
    // There is no view before the first showHUD(), which reads the state for itself.
    if (m_view)
        m_view->setState(m_state());
}

} // namespace halvorane
