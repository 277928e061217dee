/*
 * Builds settings rows in which the label takes the spare width and the trailing control keeps its
 * size hint. A toggle row adds a switch that paints itself and a label container faded by one
 * opacity effect. The constructor installs that effect before it sets the first opacity, and both
 * changeEvent and labelOpacity depend on it being there.
 */
#include "AppShell/Views/Kit/TVRowStyle.h"

#include "AppShell/Views/Kit/TVLabel.h"
#include "AppShell/Views/Kit/TVLayout.h"
#include "AppShell/Views/Kit/TVPalette.h"
#include "AppShell/Views/Kit/TVTextStyle.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace halvorane {

namespace {

// Label stack, flexible space, content at its own size: the row layout both rows share.
QHBoxLayout *rowLayout(QWidget *row, QWidget *label, QWidget *trailing) {
    auto *labels = new QVBoxLayout;
    labels->setSpacing(2);
    labels->addWidget(label);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    // The stretch of 1 gives all spare width to the labels. The label joined a layout that had no
    // widget yet; adding that layout here makes the label a child of the row.
    layout->addLayout(labels, 1);
    layout->addWidget(trailing, 0, Qt::AlignVCenter);
    trailing->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return layout;
}

} // namespace

QWidget *TVRow::twoLineLabel(TVLabel *title, TVLabel *detail) {
    auto *stack = new QWidget;
    QVBoxLayout *layout = tvColumn(stack, 2);
    title->setWordWrap(true);
    layout->addWidget(title);
    layout->addWidget(detail);
    return stack;
}

TVRow::TVRow(QWidget *label, QWidget *content, QWidget *parent) : QWidget(parent) {
    // Only a plain text label is made to wrap here; a composed one, such as twoLineLabel returns,
    // is not a QLabel and keeps its own settings.
    if (auto *text = qobject_cast<QLabel *>(label))
        text->setWordWrap(true);
    rowLayout(this, label, content);
}

TVRow::TVRow(const QString &label, QWidget *content, QWidget *parent)
    : TVRow(new TVLabel(label, TVPalette::text()), content, parent) {}

TVSwitch::TVSwitch(QWidget *parent) : QAbstractButton(parent) { setCheckable(true); }

void TVSwitch::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.5);
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal radius = track.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush((isChecked() ? TVPalette::green() : TVPalette::track()).resolve(this));
    painter.drawRoundedRect(track, radius, radius);
    const qreal knob = track.height() - 4;
    // At the hinted 32 by 18 the track runs from 1 to 31 and the knob is 12 wide, so its left edge
    // is at 3 when off and at 17 when on, 2 from the track's end each way.
    const qreal x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
}

TVToggleRow::TVToggleRow(const QString &label, QWidget *parent) : TVToggleRow(label, QString(), parent) {}

TVToggleRow::TVToggleRow(const QString &label, const QString &detail, QWidget *parent)
    : QWidget(parent), m_labels(new QWidget(this)), m_label(new TVLabel(label, TVPalette::text())),
      m_switch(new TVSwitch(this)) {
    auto *lines = new QVBoxLayout(m_labels);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(2);
    lines->addWidget(m_label);
    m_label->setWordWrap(true);
    // With an empty detail no second label is made and m_detail stays null, so callers of detail()
    // must check it.
    if (!detail.isEmpty()) {
        m_detail = new TVLabel(detail, TVPalette::secondaryText());
        m_detail->setFont(tvFont(TVTextStyle::callout));
        m_detail->setWordWrap(true);
        lines->addWidget(m_detail);
    }
    m_switch->setAccessibleName(label);
    m_labels->setAccessibleName(QString());
    // The effect sits on the container, so one opacity fades both lines; the switch is outside it
    // and dims itself in its own paintEvent.
    m_labels->setGraphicsEffect(new QGraphicsOpacityEffect(m_labels));
    rowLayout(this, m_labels, m_switch);
    // A row built under a disabled parent starts out disabled, and this override could not see
    // that during base construction. The null event sets the matching opacity and is not passed to
    // the base class.
    changeEvent(nullptr);
}

qreal TVToggleRow::labelOpacity() const {
    return static_cast<QGraphicsOpacityEffect *>(m_labels->graphicsEffect())->opacity();
}

void TVToggleRow::changeEvent(QEvent *event) {
    if (!event || event->type() == QEvent::EnabledChange)
        static_cast<QGraphicsOpacityEffect *>(m_labels->graphicsEffect())->setOpacity(isEnabled() ? 1.0 : 0.45);
    if (event)
        QWidget::changeEvent(event);
}

} // namespace halvorane
