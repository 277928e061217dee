/*
 * Paints a fixed row of dots from a count and a current index; setCurrent() only stores the index
 * and asks for a repaint.
 */
#include "AppShell/Views/Setup/SetupStepDots.h"

#include "AppShell/Views/Kit/TVPalette.h"

#include <QPainter>

namespace halvorane {

SetupStepDots::SetupStepDots(int count, int current, QWidget *parent)
    : QWidget(parent), m_count(count), m_current(current) {
    // Four dots take 4 * 9 + 3 * 6 = 54 points.
    setFixedSize(count * 9 + (count - 1) * 6, 9);
    setAccessibleName(QString());
}

void SetupStepDots::setCurrent(int current) {
    m_current = current;
    update();
}

void SetupStepDots::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < m_count; ++i) {
        painter.setBrush((i == m_current ? TVPalette::green() : TVPalette::track()).resolve(this));
        // A step of 15 is dot plus gap: the fourth dot runs from 45 to 54, the widget's edge.
        painter.drawEllipse(QRectF(i * 15, 0, 9, 9));
    }
}

} // namespace halvorane
