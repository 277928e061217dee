#include "AppShell/Views/StatusItemController.h"

#include "AppShell/ResourceBundle.h"
#include "AppShell/Views/TVPalette.h"
#include "Platform/DesktopAppearance.h"
#include "Platform/SystemTray.h"

#include <QApplication>
#include <QDir>
#include <QIconEngine>
#include <QPainter>

namespace halvorane {

namespace {

// A template icon drawn in one colour, at whatever size and scale it is asked for.
class TintedIconEngine : public QIconEngine {
public:
    TintedIconEngine(QIcon shape, QColor color) : m_shape(std::move(shape)), m_color(color) {}

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        QPixmap pixmap = m_shape.pixmap(size, scale, mode, state);
        if (pixmap.isNull())
            return pixmap;
        QPainter painter(&pixmap);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(pixmap.rect(), m_color);
        return pixmap;
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override {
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

StatusItemController::StatusItemController(const QIcon &templateIcon, const QString &appName, QObject *parent)
    : QObject(parent), m_templateIcon(templateIcon) {
    // A tray on X11 draws icons as they are: the template is tinted here, in the panel's colour.
    drawIcon();
    connect(&DesktopAppearance::shared(), &DesktopAppearance::colorSchemeChanged, this,
            &StatusItemController::drawIcon);
    qApp->installEventFilter(this);
    m_trayIcon.setToolTip(appName);
    m_trayIcon.show();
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
    return QObject::eventFilter(watched, event);
}

void StatusItemController::drawIcon() {
    const QColor color = panelTextColor();
    if (color == m_iconColor && !m_trayIcon.icon().isNull())
        return;
    m_iconColor = color;
    m_trayIcon.setIcon(tinted(m_templateIcon, color));
}

void StatusItemController::showSetup(SetupView::Step step) {
    m_setupRequests.append(step);
    emit setupRequested(step);
}

} // namespace halvorane
