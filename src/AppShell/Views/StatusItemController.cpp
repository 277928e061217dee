/*
 * Keeps a tray icon tinted in the panel's text colour and opens a drop-down panel and five windows
 * from it. A press reaches togglePanel(), which refreshes the model and shows the panel; what the
 * user picks there comes back through the actions fillModelActions() stores in the model. The
 * window actions end in open(), which closes an attached panel, makes the window through its
 * factory if none is held, and shows it. Set-up and About get a close action that lets go of them;
 * settings, help and Debug stay held for the next time.
 */
#include "AppShell/Views/StatusItemController.h"

#include "AppShell/AppServices.h"
#include "AppShell/ResourceBundle.h"
#include "AppShell/Views/TVMenuView.h"
#include "AppShell/Views/TVPalette.h"
#include "CoreKit/LogChannel.h"
#include "Platform/DesktopAppearance.h"
#include "Platform/SystemTray.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QIconEngine>
#include <QPainter>
#include <QTimer>

namespace halvorane {

namespace {

// A template icon drawn in one colour, at whatever size and scale it is asked for.
class TintedIconEngine : public QIconEngine {
public:
    TintedIconEngine(QIcon shape, QColor color) : m_shape(std::move(shape)), m_color(color) {}

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        QPixmap pixmap = m_shape.pixmap(size, scale, mode, state);
        // A null pixmap cannot be painted on, so it goes back as it is.
        if (pixmap.isNull())
            return pixmap;
        QPainter painter(&pixmap);
        // SourceIn keeps the opacity already in the pixmap and takes the colour from the fill: a
        // clear pixel stays clear and a half-opaque one gets half-opaque m_color, whatever colour
        // the shape had there.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        // rect() counts device pixels while the painter counts logical units: at a ratio of 2, 44
        // pixels are 22 units, so the fill reaches past the edge and is clipped.
        painter.fillRect(pixmap.rect(), m_color);
        return pixmap;
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override {
        // The target's own pixel ratio keeps the icon sharp on a scaled screen; pixmap() is given
        // no ratio and takes 1.
        painter->drawPixmap(rect, scaledPixmap(rect.size(), mode, state, painter->device()->devicePixelRatioF()));
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
        return m_shape.actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return m_shape.availableSizes(mode, state);
    }
    QIconEngine *clone() const override { return new TintedIconEngine(m_shape, m_color); }

private:
    QIcon m_shape;
    QColor m_color;
};

} // namespace

StatusItemController::StatusItemController(AppServices &services, StatusItemWindows windows, const QIcon &templateIcon,
                                           QObject *parent)
    : QObject(parent), m_services(services), m_windows(std::move(windows)), m_model(services),
      m_templateIcon(templateIcon) {
    // A tray on X11 draws icons as they are: the template is tinted here, in the panel's colour.
    drawIcon();
    connect(&DesktopAppearance::shared(), &DesktopAppearance::colorSchemeChanged, this,
            &StatusItemController::drawIcon);
    // The filter sits on the application because eventFilter() waits for two things: a palette
    // change sent to the application itself, and a double click sent to the tray icon's own
    // widget, which this class has no pointer to.
    qApp->installEventFilter(this);
    m_trayIcon.setToolTip(services.environment.appName);
    fillModelActions();
    connect(&m_trayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Both buttons, on the press.
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context)
            togglePanel();
    });
    m_trayIcon.show();

    // The actions stored by fillModelActions() already refer to m_panel, which is null until here;
    // they read the member when they are called, not when they are stored.
    m_panel = std::make_unique<TVPanelController>([this] { return makePanelContent(); });
    m_panel->onDetachChange = [this](bool detached) { m_model.setPanelDetached(detached); };
    m_panel->onFocusWhileDetached = [this] { m_model.refresh(); };
}

// Members go in reverse order of declaration: the windows, then the panel, then the model. The
// panel's callbacks use the model, so m_panel has to stay declared after m_model.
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
    return QIcon(new TintedIconEngine(templateIcon, color));
}

QColor StatusItemController::panelTextColor() {
    return SystemTray::foregroundColor().value_or(TVPalette::text().resolve(TVPalette::desktopAppearance()));
}

bool StatusItemController::eventFilter(QObject *watched, QEvent *event) {
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange)
        drawIcon();
    // A quick second press on the icon reaches it as a double click, which the tray icon reports
    // for the left button only and instead of the press: it is a press like any other.
    if (event->type() == QEvent::MouseButtonDblClick && watched->isWidgetType()) {
        const auto *widget = static_cast<QWidget *>(watched);
        const QRect icon = m_trayIcon.geometry();
        // The tray icon's widget is recognised by its place: a top-level widget whose global
        // rectangle equals the icon's. With the icon at (1800, 0) and 24 by 24, a window at that
        // corner but 25 wide does not match. An empty icon rectangle matches nothing.
        if (widget->isWindow() && !icon.isEmpty() && QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()) == icon) {
            togglePanel();
            // Taking the event keeps the tray icon from reporting the same press a second time.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void StatusItemController::drawIcon() {
    const QColor color = panelTextColor();
    // One change of appearance can arrive both as colorSchemeChanged and as a palette event; an
    // unchanged colour keeps the icon that is set. The null check lets the first call through.
    if (color == m_iconColor && !m_trayIcon.icon().isNull())
        return;
    m_iconColor = color;
    m_trayIcon.setIcon(tinted(m_templateIcon, color));
}

template <typename Make>
void StatusItemController::open(std::unique_ptr<OwnedWindow> &window, const QString &title, Make make) {
    closePopover();
    if (!window) {
        window = make();
        // Without a window the member stays empty, so the next call asks the factory again. The
        // title serves this log line alone.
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
    // The move above has already emptied the member, so a new window can be made at once. The
    // lambda has no work of its own: its copy of the pointer keeps the window alive until the
    // event loop has run it, and the window goes with it.
    QTimer::singleShot(0, this, [closing] {});
}

void StatusItemController::showSetup(SetupView::Step step) {
    const QString title = QStringLiteral("Set Up ") + m_services.environment.appName;
    // The factory lambda runs inside open(), so it may capture `step` by reference. The close
    // action it hands over runs later and therefore captures `this` alone.
    open(m_setupWindow, title + QStringLiteral(" at ") + SetupView::name(step), [&]() -> StatusItemWindows::Window {
        if (!m_windows.setup)
            return nullptr;
        return m_windows.setup(m_services, step, [this] { letGo(m_setupWindow); });
    });
}

void StatusItemController::openSettings() {
    open(m_settingsWindow, m_services.environment.appName + QStringLiteral(" Settings"),
         [&]() -> StatusItemWindows::Window {
             if (!m_windows.settings)
                 return nullptr;
             // No close action is passed here, so m_settingsWindow keeps its window and open()
             // shows the same one again.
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
    m_model.refresh();
    QRect anchor = m_trayIcon.geometry();
    if (anchor.isEmpty())
        anchor = QRect(QCursor::pos(), QSize(1, 1));
    m_panel->showPanel(anchor);
}

void StatusItemController::closePopover() {
    if (m_panel->isVisible() && !m_panel->isDetached())
        m_panel->closePanel();
}

void StatusItemController::closePanel() { m_panel->closePanel(); }

} // namespace halvorane
