/*
 * Draws a ring of spokes whose strongest one moves on by a step at each timer tick. Show and hide
 * events start and stop the timer, a tick only advances the leading index and asks for a repaint,
 * and painting works out each spoke's place and fade from that index.
 */
#include "AppShell/Views/Kit/TVBusyIndicator.h"

#include <QPainter>

#include <cmath>

namespace halvorane {

namespace {
constexpr int spokes = 12;
// Twelve steps of 80 ms make a turn of 960 ms.
constexpr std::chrono::milliseconds stepTime{80}; // about one turn a second
} // namespace

TVBusyIndicator::TVBusyIndicator(QWidget *parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_timer.setInterval(stepTime);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_leading = (m_leading + 1) % spokes;
        update();
    });
}

void TVBusyIndicator::setColor(const TVDynamicColor &color) {
    m_color = color;
    update();
}

void TVBusyIndicator::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal radius = std::min(width(), height()) / 2.0;
    painter.translate(QRectF(rect()).center());
    QColor color = m_color.resolve(this);
    for (int i = 0; i < spokes; ++i) {
        // The spoke `i` steps behind the leading one fades with its distance.
        const int behind = (m_leading - i + spokes) % spokes;
        // Alpha runs from 1.0 at the leading spoke to 0.25 at the one 11 behind. With spoke 2
        // leading, spoke 0 is 2 behind and gets about 0.86, while spoke 3 is 11 behind.
        color.setAlphaF(float(1.0 - 0.75 * behind / (spokes - 1)));
        painter.setPen(QPen(color, radius * 0.22, Qt::SolidLine, Qt::RoundCap));
        const qreal angle = 2 * M_PI * i / spokes;
        // Angle 0 points up and grows clockwise, as y runs downwards: spoke 3 points right.
        const QPointF direction(std::sin(angle), -std::cos(angle));
        painter.drawLine(direction * radius * 0.45, direction * radius * 0.85);
    }
}

void TVBusyIndicator::showEvent(QShowEvent *event) {
    m_timer.start();
    QWidget::showEvent(event);
}

void TVBusyIndicator::hideEvent(QHideEvent *event) {
    m_timer.stop();
    QWidget::hideEvent(event);
}

} // namespace halvorane
