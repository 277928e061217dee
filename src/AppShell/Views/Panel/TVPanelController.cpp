#include "AppShell/Views/Panel/TVPanelController.h"

#include "AppShell/Views/Kit/TVPalette.h"
#include "AppShell/Views/Kit/WindowPresentation.h"
#include "Platform/Compositing.h"

#include <QApplication>
#include <QBitmap>
#include <QCloseEvent>
#include <QCursor>
#include <QGraphicsBlurEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

namespace halvorane {

namespace {

constexpr int gapBelowIcon = 5;
constexpr int sideInset = 8;
constexpr Qt::WindowFlags panelFlags = Qt::Tool | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint;

// A soft shadow of a shape (its opaque pixels), blurred over `margin` and dropped a little.
QImage shadowOf(const QImage &shape, int margin) {
    QImage silhouette(shape.size() + QSize(2 * margin, 2 * margin), QImage::Format_ARGB32_Premultiplied);
    silhouette.fill(Qt::transparent);
    {
        QPainter painter(&silhouette);
        painter.drawImage(margin, margin + 3, shape);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(silhouette.rect(), QColor(0, 0, 0, 110));
    }
    QGraphicsScene scene;
    auto *item = new QGraphicsPixmapItem(QPixmap::fromImage(silhouette));
    auto *blur = new QGraphicsBlurEffect;
    blur->setBlurRadius(margin * 0.8);
    blur->setBlurHints(QGraphicsBlurEffect::QualityHint);
    item->setGraphicsEffect(blur);
    scene.addItem(item);
    QImage shadow(silhouette.size(), QImage::Format_ARGB32_Premultiplied);
    shadow.fill(Qt::transparent);
    QPainter painter(&shadow);
    scene.render(&painter, QRectF(shadow.rect()), QRectF(silhouette.rect()));
    return shadow;
}

} // namespace

// The panel window: Esc closes it, and it draws the content's shadow in its margin.
class TVPanelController::Panel : public QWidget {
public:
    explicit Panel(TVPanelController &controller) : QWidget(nullptr, panelFlags), m_controller(controller) {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_ShowWithoutActivating, false);
        setFocusPolicy(Qt::StrongFocus);
        setWindowTitle(QStringLiteral("Halvorane panel"));
    }

    void setShadow(QImage shadow) {
        m_shadow = std::move(shadow);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        // A framed window shows no desktop through it: the content sits on the windows' background.
        if (m_controller.isWindow())
            painter.fillRect(rect(), TVPalette::windowBackground().resolve(this));
        else if (!m_shadow.isNull())
            painter.drawImage(0, 0, m_shadow);
    }
    // The window manager's close button, and the application closing its windows as it quits: the
    // panel closes as it always does. The close is accepted, for a window that refuses it makes
    // Qt ignore the quit.
    void closeEvent(QCloseEvent *event) override {
        m_controller.closePanel();
        QWidget::closeEvent(event);
    }
    void keyPressEvent(QKeyEvent *event) override {
        // Esc, or Ctrl+. as the desktop's other cancel key.
        if (event->key() == Qt::Key_Escape ||
            event->keyCombination() == QKeyCombination(Qt::ControlModifier, Qt::Key_Period)) {
            m_controller.closePanel();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    TVPanelController &m_controller;
    QImage m_shadow;
};

TVPanelController::TVPanelController(MakeContent makeContent, WindowPlacement &placement, QObject *parent)
    : QObject(parent), m_makeContent(std::move(makeContent)), m_placement(placement), m_panel(new Panel(*this)) {
    setWindowLevel(m_panel, WindowLevel::statusBar);
    // The window that has the keyboard, as the window system says (a tool window counts as an
    // active widget window whether it has the keyboard or not).
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow *focus) {
        const bool isKey = focus && focus == m_panel->windowHandle();
        if (isKey == m_isKey)
            return;
        m_isKey = isKey;
        if (isKey)
            windowDidBecomeKey();
        else
            windowDidResignKey();
    });
}

TVPanelController::~TVPanelController() {
    qApp->removeEventFilter(this);
    delete m_panel;
}

QPoint TVPanelController::panelPosition(const QRect &icon, const QSize &content,
                                        const std::optional<QRect> &available) {
    int x = icon.x() + icon.width() / 2 - content.width() / 2;
    int y = icon.y() + icon.height() + gapBelowIcon;
    if (available) {
        if (x <= available->left() + sideInset)
            x = available->left() + sideInset;
        if (x > available->x() + available->width() - content.width() - sideInset)
            x = available->x() + available->width() - content.width() - sideInset;
        // A tray at the bottom of the screen: the panel opens upwards.
        if (y + content.height() > available->y() + available->height())
            y = icon.y() - gapBelowIcon - content.height();
    }
    return {x, y};
}

QPoint TVPanelController::cornerPosition(const QSize &content, const QRect &available) {
    return {available.x() + available.width() - content.width() - sideInset, available.y() + gapBelowIcon};
}

QWidget *TVPanelController::panel() const { return m_panel; }

bool TVPanelController::desktopPlaces() const { return m_placement.means() != WindowPlacement::Means::movesWindow; }

bool TVPanelController::isVisible() const { return m_panel->isVisible(); }

int TVPanelController::margin() const { return !m_isWindow && Compositing::isRunning() ? shadowMargin : 0; }

QRect TVPanelController::contentGeometry() const {
    if (!m_content)
        return {};
    return QRect(m_panel->mapToGlobal(m_content->pos()), m_content->size());
}

void TVPanelController::setContent() {
    if (m_content)
        m_content->deleteLater();
    m_content = m_makeContent();
    m_content->setParent(m_panel);
    m_content->installEventFilter(this);
    m_content->adjustSize();
    contentDidResize();
}

void TVPanelController::setDetached(bool detached) {
    if (detached == m_isDetached)
        return;
    m_isDetached = detached;
    onDetachChange(detached);
}

void TVPanelController::showWindow(const QString &title) {
    if (!m_isWindow) {
        m_isWindow = true;
        m_panel->setWindowFlags(Qt::Window);
        setWindowLevel(m_panel, WindowLevel::normal);
    }
    m_panel->setWindowTitle(title);
    m_anchor.reset();
    setDetached(true);
    setContent();
    m_panel->show();
    m_panel->raise();
    m_panel->activateWindow();
    m_panel->setFocus();
}

void TVPanelController::showPanel(const std::optional<QRect> &anchor) {
    if (m_isWindow) {
        m_isWindow = false;
        m_panel->setWindowFlags(panelFlags);
        setWindowLevel(m_panel, WindowLevel::statusBar);
    }
    m_anchor = anchor;
    setContent();
    positionPanel();
    m_panel->show();
    m_panel->raise();
    m_panel->activateWindow();
    m_panel->setFocus(); // nothing inside is focused
    m_watchesOutsideClicks = true;
}

void TVPanelController::positionPanel() {
    if (!m_content || m_isWindow)
        return;
    if (!m_anchor) {
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            moveContentTo(cornerPosition(m_content->size(), screen->availableGeometry()));
        return;
    }
    const QScreen *screen = QGuiApplication::screenAt(m_anchor->center());
    const std::optional<QRect> available = screen ? std::optional(screen->availableGeometry()) : std::nullopt;
    moveContentTo(panelPosition(*m_anchor, m_content->size(), available));
}

void TVPanelController::moveContentTo(const QPoint &topLeft) {
    const int inset = margin();
    const QPoint frame = topLeft - QPoint(inset, inset);
    m_panel->move(frame);
    if (desktopPlaces()) {
        m_panel->winId(); // the native window, which the desktop is asked to place
        m_placement.place(m_panel->windowHandle(), frame, WindowPlacement::Role::panel);
    }
}

void TVPanelController::stopWatching() {
    m_watchesOutsideClicks = false;
    if (m_isDragging) {
        m_isDragging = false;
        qApp->removeEventFilter(this);
    }
}

void TVPanelController::closePanel() {
    stopWatching();
    m_panel->hide();
    if (!m_isWindow)
        setWindowLevel(m_panel, WindowLevel::statusBar);
    setDetached(false);
}

void TVPanelController::beginPanelDrag() {
    // A framed window is moved by its window manager.
    if (!isVisible() || m_isDragging || m_isWindow)
        return;
    if (!m_isDetached) {
        m_watchesOutsideClicks = false;
        // A desktop that places the panel keeps it above the others already; a new level would
        // make the window anew, away from its place and from the pointer.
        if (!desktopPlaces())
            setWindowLevel(m_panel, WindowLevel::floating);
        setDetached(true);
    }
    // The desktop moves the window, following the pointer, until the button is released.
    if (desktopPlaces()) {
        m_panel->windowHandle()->startSystemMove();
        return;
    }
    const QRect frame = contentGeometry();
    m_grabOffset = QCursor::pos() - frame.topLeft();
    m_detachedTopLeft = frame.topLeft();
    m_isDragging = true;
    qApp->installEventFilter(this);
}

void TVPanelController::windowDidBecomeKey() {
    if (m_isDetached)
        onFocusWhileDetached();
}

void TVPanelController::windowDidResignKey() {
    if (m_isDetached || !isVisible())
        return;
    // A click on the icon: its own action closes the panel, and closing here would reopen it.
    if (m_anchor && m_anchor->adjusted(0, 0, 1, 1).contains(QCursor::pos()))
        return;
    stopWatching();
    m_panel->hide();
    setWindowLevel(m_panel, WindowLevel::statusBar);
}

void TVPanelController::contentDidResize() {
    if (!m_content)
        return;
    const int inset = margin();
    m_panel->resize(m_content->size() + QSize(2 * inset, 2 * inset));
    m_content->move(inset, inset);
    if (m_isWindow) {
        m_panel->clearMask();
        m_panel->setShadow({});
        return;
    }
    // The content as drawn, without any background: its shape is its opaque pixels.
    QImage shape(m_content->size(), QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    m_content->render(&shape, QPoint(), QRegion(), QWidget::DrawChildren);
    if (inset > 0) {
        m_panel->clearMask();
        m_panel->setShadow(shadowOf(shape, inset));
    } else {
        // No compositing manager: transparent parts would show black, so the window takes the
        // content's shape.
        m_panel->setShadow({});
        m_panel->setMask(QBitmap::fromImage(shape.createAlphaMask()));
    }
    // Where the desktop moved a detached panel is not known: it stays there.
    if (!m_isDetached)
        positionPanel();
    else if (!desktopPlaces())
        moveContentTo(m_detachedTopLeft);
}

bool TVPanelController::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_content && event->type() == QEvent::LayoutRequest) {
        m_content->adjustSize();
        contentDidResize();
        return false;
    }
    if (!m_isDragging)
        return false;
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        // The drag is over: the next one starts afresh.
        m_isDragging = false;
        qApp->removeEventFilter(this);
    } else if (event->type() == QEvent::MouseMove) {
        m_detachedTopLeft = static_cast<QMouseEvent *>(event)->globalPosition().toPoint() - m_grabOffset;
        moveContentTo(m_detachedTopLeft);
    }
    return false;
}

} // namespace halvorane
