/*
 * Paints the background and, when a picture is set, that picture squeezed towards the middle line.
 * A child widget lies over the layers and paints the four corners, so the layers need no clipping
 * of their own.
 */
#include "AppShell/Views/Panel/TVMenuScreen.h"

#include "AppShell/Views/Kit/TVPalette.h"

#include <QPainter>
#include <QPainterPath>

namespace halvorane {

class TVMenuScreen::Corners : public QWidget {
public:
    explicit Corners(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath outside;
        outside.addRect(rect());
        QPainterPath screen;
        screen.addRoundedRect(rect(), 7, 7);
        // The rectangle minus the rounded one leaves just the four corner pieces.
        painter.fillPath(outside - screen, TVPalette::card().resolve(this));
    }
};

TVMenuScreen::TVMenuScreen(int height, QWidget *parent) : QWidget(parent), m_corners(new Corners(this)) {
    setFixedHeight(height);
}

// Later siblings stack above earlier ones, and the corners are made first, so this must follow the
// last layer.
void TVMenuScreen::raiseCorners() { m_corners->raise(); }

void TVMenuScreen::setPicture(const QPixmap &picture) {
    m_picture = picture;
    update();
}

void TVMenuScreen::setScale(double scale) {
    m_scale = scale;
    update();
}

void TVMenuScreen::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), TVPalette::background().resolve(this));
    if (m_picture.isNull())
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF target = rect();
    // At height 196 and scale 0.5 the picture is 98 high, from y = 49 to 147, at full width.
    const double height = target.height() * m_scale;
    painter.drawPixmap(QRectF(target.left(), target.center().y() - height / 2, target.width(), height), m_picture,
                       QRectF(m_picture.rect()));
}

void TVMenuScreen::resizeEvent(QResizeEvent *) { m_corners->setGeometry(rect()); }

} // namespace halvorane
