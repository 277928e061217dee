/*
 * Ties the tray icon, the drop-down panel and the windows opened from it together. Presses on the
 * icon and the model's actions end up in the same few methods, which show or close the panel or
 * fill a window slot through its factory. The icon's colour is worked out again after a palette or
 * colour scheme change and after the icon's own widget has painted, and is set only when it
 * differs. When the tray goes or set-up closes, keepReachable() checks that something is still
 * open to the user.
 */
#include "AppShell/Views/Panel/StatusItemController.h"

#include "AppShell/AppServices.h"
#include "AppShell/ResourceBundle.h"
#include "AppShell/Views/Kit/TVPalette.h"
#include "AppShell/Views/Panel/TVMenuView.h"
#include "CoreKit/LogChannel.h"
#include "Platform/DesktopAppearance.h"
#include "Platform/DisplayServer.h"
#include "Platform/SystemTray.h"
#include "Platform/WindowPlacement.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QIconEngine>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace halvorane {

namespace {

// The shape of a pixmap (its opacity) filled with one colour.
QPixmap filled(QPixmap shape, const QColor &color) {
    QPainter painter(&shape);
    // SourceIn keeps the alpha already in the pixmap and replaces its colour, so soft edges of the
    // glyph stay soft.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(shape.rect(), color);
    return shape;
}

// A template icon drawn in one colour, at whatever size and scale it is asked for; with an edge
// colour, the glyph is first drawn in it a device pixel wider all round.
class TintedIconEngine : public QIconEngine {
public:
    TintedIconEngine(QIcon shape, QColor color, std::optional<QColor> edge = std::nullopt)
        : m_shape(std::move(shape)), m_color(color), m_edge(edge) {}

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        const QPixmap shape = m_shape.pixmap(size, scale, mode, state);
        // A null shape is handed back as it is, and without an edge colour a single fill is
        // enough.
        if (shape.isNull() || !m_edge)
            return shape.isNull() ? shape : filled(shape, m_color);
        QPixmap pixmap(shape.size());
        // With the shape's own ratio set, the drawing below works in the same logical units as the
        // shape.
        pixmap.setDevicePixelRatio(shape.devicePixelRatio());
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        const QPixmap edge = filled(shape, *m_edge);
        // One device pixel in logical units: at a ratio of 2 the step is 0.5.
        const qreal step = 1.0 / shape.devicePixelRatio();
        // Drawing the edge copy at the eight neighbouring offsets widens it by one pixel on all
        // sides; the ninth, in the middle, is covered by the glyph drawn last.
        for (const int dx : {-1, 0, 1})
            for (const int dy : {-1, 0, 1})
                painter.drawPixmap(QPointF(dx * step, dy * step), edge);
        painter.drawPixmap(QPointF(0, 0), filled(shape, m_color));
        return pixmap;
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override {
        // The ratio comes from the device painted on, so the glyph is rendered at that device's
        // resolution instead of being stretched.
        painter->drawPixmap(rect, scaledPixmap(rect.size(), mode, state, painter->device()->devicePixelRatioF()));
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
        return m_shape.actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return m_shape.availableSizes(mode, state);
    }
    // QIcon clones its engine when a shared icon is about to be modified, so the copy carries the
    // shape and both colours.
    QIconEngine *clone() const override { return new TintedIconEngine(m_shape, m_color, m_edge); }

private:
    QIcon m_shape;
    QColor m_color;
    std::optional<QColor> m_edge;
};

// The contrast of two colours as the ratio of their relative luminances (1 to 21).
qreal contrast(const QColor &a, const QColor &b) {
    const auto luminance = [](const QColor &c) {
        const auto linear = [](qreal v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    const qreal x = luminance(a), y = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter: black and
    // white give 1.05 / 0.05 = 21, two equal colours give 1.
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

} // namespace

StatusItemController::StatusItemController(AppServices &services, StatusItemWindows windows, const QIcon &templateIcon,
                                           QObject *parent)
    : QObject(parent), m_services(services), m_windows(std::move(windows)), m_model(services),
      m_templateIcon(templateIcon) {
    connect(&DesktopAppearance::shared(), &DesktopAppearance::colorSchemeChanged, this,
            &StatusItemController::drawIcon);
    // A filter on the application sees the events of its widgets, among them a tray icon's own
    // widget, which QSystemTrayIcon does not expose.
    qApp->installEventFilter(this);
    fillModelActions();
    connect(&m_tray, &TrayWatcher::availabilityChanged, this, &StatusItemController::trayDidChange);
    // Qt's own answer (QSystemTrayIcon::isSystemTrayAvailable) outlives a tray that has gone.
    if (m_tray.isAvailable())
        makeTrayIcon();
    else
        LogChannel::ui().info(QStringLiteral("Tray: none in this session, the panel opens as a window"));

    m_panel = std::make_unique<TVPanelController>([this] { return makePanelContent(); });
    connect(&WindowPlacement::system(), &WindowPlacement::failed, this,
            [](const QString &error) { LogChannel::ui().error(QStringLiteral("Window placement failed: ") + error); });
    m_panel->onDetachChange = [this](bool detached) { m_model.setPanelDetached(detached); };
    m_panel->onFocusWhileDetached = [this] { m_model.refresh(); };
}

StatusItemController::~StatusItemController() = default;

void StatusItemController::fillModelActions() {
    // The model lives inside the controller, so its actions cannot outlive it.
    m_model.closePopover = [this] { closePopover(); };
    m_model.closePanel = [this] { closePanel(); };
    m_model.beginPanelDrag = [this] { m_panel->beginPanelDrag(); };
    m_model.openSetup = [this] { showSetup(SetupView::Step::chooseTV); };
    m_model.openSettings = [this] { openSettings(); };
    m_model.openHelp = [this] { openHelp(); };
    m_model.openDebugWindow = [this] { openDebugWindow(); };
    m_model.openAbout = [this] { openAbout(); };
}

QIcon StatusItemController::menuBarIcon() {
    const QDir folder(resourceBundle());
    QIcon icon;
    icon.addFile(folder.filePath(QStringLiteral("MenuBarIcon.png")));
    icon.addFile(folder.filePath(QStringLiteral("MenuBarIcon@2x.png")));
    return icon;
}

QIcon StatusItemController::tinted(const QIcon &templateIcon, const QColor &color) {
    // The QIcon takes ownership of the engine.
    return QIcon(new TintedIconEngine(templateIcon, color));
}

QIcon StatusItemController::edged(const QIcon &templateIcon) {
    // The text colour of the light appearance is the dark one, so it fills the glyph, and that of
    // the dark appearance makes the edge.
    return QIcon(new TintedIconEngine(templateIcon, TVPalette::text().resolve(Appearance::light),
                                      TVPalette::text().resolve(Appearance::dark)));
}

std::optional<QColor> StatusItemController::trayIconColor(const std::optional<QColor> &foreground,
                                                          const std::optional<QColor> &background) {
    if (foreground)
        return foreground;
    if (!background)
        return std::nullopt;
    const QColor dark = TVPalette::text().resolve(Appearance::light);
    const QColor light = TVPalette::text().resolve(Appearance::dark);
    // If the two were pure black and white, a background of luminance 0.2 would give 0.25 / 0.05 =
    // 5 for black and 1.05 / 0.25 = 4.2 for white, so the dark one is taken. A tie also goes to
    // the dark one.
    return contrast(dark, *background) >= contrast(light, *background) ? dark : light;
}

void StatusItemController::trayDidChange(bool available) {
    if (available) {
        LogChannel::ui().info(QStringLiteral("Tray: a tray appeared, the icon goes into it"));
        makeTrayIcon();
        return;
    }
    LogChannel::ui().info(QStringLiteral("Tray: the tray went away, the panel opens as a window"));
    // The icon has to go first, since keepReachable() does nothing while one exists.
    m_trayIcon.reset();
    keepReachable();
}

void StatusItemController::makeTrayIcon() {
    // A new icon, so that the tray that has just appeared embeds or registers it.
    m_trayIcon = std::make_unique<QSystemTrayIcon>();
    m_trayIcon->setToolTip(m_services.environment.appName);
    connect(m_trayIcon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Both buttons, on the press.
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context)
            togglePanel();
    });
    // The remembered colour is cleared along with setting the edged icon, so the two agree. A
    // colour left from an earlier tray could equal the new one, and drawIcon() would then leave
    // the edged icon in place.
    m_iconColor.reset();
    m_trayIcon->setIcon(edged(m_templateIcon));
    drawIcon();
    m_trayIcon->show();
}

bool StatusItemController::eventFilter(QObject *watched, QEvent *event) {
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange)
        drawIcon();
    const QEvent::Type type = event->type();
    // This runs for the events of the whole application, so anything but a paint or double click
    // of a widget leaves early.
    if (!m_trayIcon || !watched->isWidgetType() || (type != QEvent::Paint && type != QEvent::MouseButtonDblClick))
        return QObject::eventFilter(watched, event);
    const auto *widget = static_cast<QWidget *>(watched);
    const QRect icon = m_trayIcon->geometry();
    // The icon's widget is recognised by its place: a top-level widget whose global rectangle is
    // exactly the one the tray icon reports. An empty geometry matches nothing.
    const bool isIcon =
        widget->isWindow() && !icon.isEmpty() && QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()) == icon;
    // The tray has drawn its background behind the icon: the icon follows it.
    if (type == QEvent::Paint && isIcon)
        QTimer::singleShot(0, this, &StatusItemController::drawIcon);
    // A quick second press on the icon reaches it as a double click, which the tray icon reports
    // for the left button only and instead of the press: it is a press like any other.
    if (type == QEvent::MouseButtonDblClick && isIcon) {
        togglePanel();
        // The event stops here, so the widget does not handle the same press as well.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void StatusItemController::drawIcon() {
    if (!m_trayIcon)
        return;
    const std::optional<QColor> color =
        trayIconColor(SystemTray::foregroundColor(), SystemTray::backgroundColor(m_trayIcon->geometry()));
    // A new icon can cause a paint, and a paint of the icon's widget schedules this function
    // again; stopping at an unchanged colour ends that cycle.
    if (color == m_iconColor)
        return;
    m_iconColor = color;
    m_trayIcon->setIcon(color ? tinted(m_templateIcon, *color) : edged(m_templateIcon));
}

// The factory runs only while the slot is empty, so a window already held is shown again with its
// state. If the factory returns null the slot stays empty, and the next opening tries again.
template <typename Make>
void StatusItemController::open(std::unique_ptr<OwnedWindow> &window, const QString &title, Make make) {
    // An attached panel closes before the window appears, while a detached one stays open.
    closePopover();
    if (!window) {
        window = make();
        if (!window) {
            LogChannel::ui().info(QStringLiteral("Window not available yet: ") + title);
            return;
        }
    }
    window->show();
}

void StatusItemController::letGo(std::unique_ptr<OwnedWindow> &window) {
    // A window reports its closing from inside its own code: it is deleted once that has returned.
    std::shared_ptr<OwnedWindow> closing(std::move(window));
    // The slot is already empty here, so a reopening makes a new window. The lambda's share keeps
    // the old one alive until the event loop has run the timer, and dropping that share deletes
    // it. A shared pointer is used because the lambda can then be copied.
    QTimer::singleShot(0, this, [closing] {});
}

void StatusItemController::showSetup(SetupView::Step step) {
    const QString title = QStringLiteral("Set Up ") + m_services.environment.appName;
    // Capturing by reference is enough for the outer lambda, which open() calls before it returns.
    // The closing callback outlives this call and therefore captures only the controller.
    open(m_setupWindow, title + QStringLiteral(" at ") + SetupView::name(step), [&]() -> StatusItemWindows::Window {
        if (!m_windows.setup)
            return nullptr;
        return m_windows.setup(m_services, step, [this] {
            // Letting go comes first, because keepReachable() returns early while the set-up slot
            // is filled.
            letGo(m_setupWindow);
            keepReachable();
        });
    });
}

void StatusItemController::openSettings() {
    open(m_settingsWindow, m_services.environment.appName + QStringLiteral(" Settings"),
         [&]() -> StatusItemWindows::Window {
             if (!m_windows.settings)
                 return nullptr;
             // The settings window can lead to set-up through this callback, which takes the same
             // path as the panel's own action.
             return m_windows.settings(m_services, [this] { showSetup(SetupView::Step::chooseTV); });
         });
}

void StatusItemController::openHelp() {
    open(m_helpWindow, m_services.environment.appName + QStringLiteral(" Help"),
         [&]() -> StatusItemWindows::Window { return m_windows.help ? m_windows.help(m_services) : nullptr; });
}

void StatusItemController::openAbout() {
    open(m_aboutWindow, QStringLiteral("About ") + m_services.environment.appName, [&]() -> StatusItemWindows::Window {
        if (!m_windows.about)
            return nullptr;
        // Unlike set-up, closing About does not call keepReachable().
        return m_windows.about(m_services, [this] { letGo(m_aboutWindow); });
    });
}

void StatusItemController::openDebugWindow() {
    open(m_debugWindow, m_services.environment.appName + QStringLiteral(" Debug"),
         [&]() -> StatusItemWindows::Window { return m_windows.debug ? m_windows.debug(m_services) : nullptr; });
}

QWidget *StatusItemController::makePanelContent() { return new TVMenuView(m_model, m_windows.volumeKeyNotice); }

void StatusItemController::togglePanel() {
    if (m_panel->isVisible()) {
        m_panel->closePanel();
        return;
    }
    showPanelUnderIcon();
}

void StatusItemController::showPanelUnderIcon() {
    // Refreshing before the panel is shown lets its layout start from the current number of
    // screens.
    m_model.refresh();
    // Stays empty when the tray gives no geometry on Wayland; the panel controller then gets no
    // anchor.
    std::optional<QRect> anchor;
    if (m_trayIcon && !m_trayIcon->geometry().isEmpty())
        anchor = m_trayIcon->geometry();
    // A Wayland client does not know where the pointer is: the panel goes to the screen's corner.
    else if (!DisplayServer::isWayland())
        anchor = QRect(QCursor::pos(), QSize(1, 1));
    m_panel->showPanel(anchor);
}

void StatusItemController::activate() {
    // Without a chosen TV set-up takes precedence, even over a panel that is already open.
    if (!m_services.tvStore().selected()) {
        showSetup(SetupView::Step::chooseTV);
        return;
    }
    if (m_panel->isVisible()) {
        m_panel->panel()->raise();
        m_panel->panel()->activateWindow();
    } else if (m_trayIcon) {
        showPanelUnderIcon();
    } else {
        m_model.refresh();
        // With no icon to hang from, the panel opens as a window titled with the application's
        // name.
        m_panel->showWindow(m_services.environment.appName);
    }
}

void StatusItemController::keepReachable() {
    // Any one of the three is enough for the user to reach the program, so repeated calls do not
    // open a second panel or refresh the model needlessly.
    if (m_trayIcon || m_setupWindow || m_panel->isVisible())
        return;
    m_model.refresh();
    m_panel->showWindow(m_services.environment.appName);
}

void StatusItemController::closePopover() {
    // The test for detachment is what sets this apart from closePanel(): opening a window from a
    // detached panel leaves that panel where it is.
    if (m_panel->isVisible() && !m_panel->isDetached())
        m_panel->closePanel();
}

void StatusItemController::closePanel() { m_panel->closePanel(); }

} // namespace halvorane
