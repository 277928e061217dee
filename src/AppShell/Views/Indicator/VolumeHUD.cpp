#include "AppShell/Views/Indicator/VolumeHUD.h"

#include "AppShell/Views/Kit/WindowPresentation.h"
#include "Platform/Compositing.h"
#include "TVKit/TVStore.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace halvorane {

namespace {

VolumeHUDView::State hudState(const TVStore &store) {
    using Kind = VolumeHUDView::State::Kind;
    const TVStore::Status &status = store.status();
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

VolumeHUD::VolumeHUD(std::function<VolumeHUDView::State()> state, std::chrono::milliseconds hideDelay,
                     WindowPlacement &placement, QObject *parent)
    : QObject(parent), m_state(std::move(state)), m_placement(placement) {
    m_hideTimer.setSingleShot(true);
    m_hideTimer.setTimerType(Qt::PreciseTimer);
    m_hideTimer.setInterval(hideDelay);
    connect(&m_hideTimer, &QTimer::timeout, this, [this] { m_panel->hide(); });
}

VolumeHUD::~VolumeHUD() { delete m_panel; }

std::unique_ptr<VolumeHUD> VolumeHUD::forStore(TVStore &tvStore) {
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
    m_panel->setWindowTitle(QStringLiteral("TV Volume"));
    setWindowLevel(m_panel, WindowLevel::statusBar);
    m_view = new VolumeHUDView(m_panel);
    m_view->setGeometry(QRect(QPoint(0, 0), panelSize));
}

namespace {

// The screen that the sound output's name, or one of the names it read from its display, names.
const VolumeHUD::Screen *screenOfOutput(const QString &deviceName, const QStringList &displayNames,
                                        const QList<VolumeHUD::Screen> &screens) {
    for (const VolumeHUD::Screen &screen : screens)
        if (screen.name == deviceName)
            return &screen;
    // HDMI sound is named after the computer's port ("Built-in Audio Digital Stereo (HDMI 2)");
    // the TV's own name comes from the same EDID as the monitor's name.
    for (const QString &name : displayNames)
        for (const VolumeHUD::Screen &screen : screens)
            if (!screen.monitorName.trimmed().isEmpty() &&
                QString::compare(screen.monitorName.trimmed(), name.trimmed(), Qt::CaseInsensitive) == 0)
                return &screen;
    return nullptr;
}

// The pixels that the bezel covers whole: a window cut to them shows no half-drawn edge pixel,
// which would come out dark where nothing blends it with what lies behind.
QRegion bezelRegion() {
    QImage image(VolumeHUD::panelSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(VolumeHUDView::bezelOutline(QRectF(image.rect())), Qt::black);
    painter.end();
    QRegion region;
    for (int y = 0; y < image.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        int x = 0;
        while (x < image.width()) {
            const int start = x;
            while (x < image.width() && qAlpha(row[x]) == 255)
                ++x;
            if (x > start)
                region += QRect(start, y, x - start, 1);
            ++x;
        }
    }
    return region;
}

} // namespace

std::optional<QPoint> VolumeHUD::placement(const QString &deviceName, const QStringList &displayNames,
                                           const QList<Screen> &screens, std::optional<qsizetype> primary) {
    const Screen *chosen = screenOfOutput(deviceName, displayNames, screens);
    if (!chosen && primary && *primary >= 0 && *primary < screens.size())
        chosen = &screens[*primary];
    if (!chosen)
        return std::nullopt;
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
        if (screen == QGuiApplication::primaryScreen())
            *primary = screens.size();
        screens.append({screen->model().isEmpty() ? screen->name() : screen->model(), screen->model(),
                        screen->availableGeometry()});
    }
    return screens;
}

std::optional<QPoint> VolumeHUD::panelOrigin(const QString &deviceName, const QStringList &displayNames) const {
    std::optional<qsizetype> primary;
    const QList<Screen> screens = systemScreens(&primary);
    return placement(deviceName, displayNames, screens, primary);
}

void VolumeHUD::shapePanel() {
    // Without a compositing manager the transparent corners would show black: the window itself
    // is cut to the bezel's rounded outline (and no shadow can be had).
    static const QRegion outline = bezelRegion();
    if (Compositing::isRunning())
        m_panel->clearMask();
    else
        m_panel->setMask(outline);
}

void VolumeHUD::showHUD(const QString &deviceName, const QStringList &displayNames) {
    if (!m_panel)
        makePanel();
    m_view->setState(m_state());
    shapePanel();
    const std::optional<QPoint> origin = panelOrigin(deviceName, displayNames);
    if (origin)
        m_panel->move(*origin);
    m_panel->show();
    m_panel->raise();
    if (origin)
        m_placement.place(m_panel->windowHandle(), *origin, WindowPlacement::Role::indicator);
    m_hideTimer.start();
}

void VolumeHUD::stateChanged() {
    if (m_view)
        m_view->setState(m_state());
}

} // namespace halvorane
