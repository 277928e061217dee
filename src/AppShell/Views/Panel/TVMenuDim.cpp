/*
 * Darkens its whole area with black of alpha 102 out of 255 (0.4) and answers each mouse press by
 * calling the function given at construction, which must not be empty.
 */
#include "AppShell/Views/Panel/TVMenuDim.h"

#include <QMouseEvent>
#include <QPainter>

namespace halvorane {

TVMenuDim::TVMenuDim(std::function<void()> tapped, QWidget *parent) : QWidget(parent), m_tapped(std::move(tapped)) {}

void TVMenuDim::paintEvent(QPaintEvent *) { QPainter(this).fillRect(rect(), QColor(0, 0, 0, 102)); }

void TVMenuDim::mousePressEvent(QMouseEvent *event) {
    event->accept();
    m_tapped();
}

} // namespace halvorane
