/*
 * Paints a rounded card under a widget's own painting through an event filter, and builds the
 * titled card on top of that. The filter object is a child of the widget it paints, which ties
 * their lifetimes and lets `applyCardBackground` find it again to change the highlight.
 */
#include "AppShell/Views/Kit/TVCard.h"

#include "AppShell/Views/Kit/SystemSymbol.h"
#include "AppShell/Views/Kit/TVLabel.h"
#include "AppShell/Views/Kit/TVPalette.h"
#include "AppShell/Views/Kit/TVRoundedPanel.h"
#include "AppShell/Views/Kit/TVTextStyle.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace halvorane {

namespace {

constexpr qreal cornerRadius = 14;
constexpr qreal borderWidth = 2;

class CardBackgroundPainter : public QObject {
public:
    CardBackgroundPainter(QWidget *widget, bool highlighted) : QObject(widget), m_highlighted(highlighted) {}

    void setHighlighted(bool highlighted) { m_highlighted = highlighted; }

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint) {
            auto *widget = static_cast<QWidget *>(watched);
            // This painter ends with the block, before the widget's own paint event opens another;
            // a widget can have only one active painter at a time.
            QPainter painter(widget);
            paintCardBackground(painter, widget->rect(), m_highlighted, widget);
        }
        // Passing the event on lets the widget paint its own content over the card.
        return false;
    }

private:
    bool m_highlighted;
};

} // namespace

void paintCardBackground(QPainter &painter, const QRectF &rect, bool highlighted, const QWidget *appearanceSource) {
    QColor border = TVPalette::cardBorder().resolve(appearanceSource);
    border.setAlphaF(highlighted ? 0.85f : 0.4f);
    paintRoundedPanel(painter, rect, cornerRadius, TVPalette::card().resolve(appearanceSource),
                      TVPanelBorder{border, borderWidth});
}

void applyCardBackground(QWidget *widget, bool highlighted) {
    // A repeated call changes the filter already there. A second one would paint another card over
    // the first.
    for (QObject *child : widget->children()) {
        // The class has no Q_OBJECT macro, so `qobject_cast` cannot be used to find it.
        if (auto *existing = dynamic_cast<CardBackgroundPainter *>(child)) {
            existing->setHighlighted(highlighted);
            widget->update();
            return;
        }
    }
    widget->installEventFilter(new CardBackgroundPainter(widget, highlighted));
    widget->update();
}

TVCard::TVCard(const QString &title, const QString &systemImage, QWidget *content, QWidget *parent)
    : QWidget(parent), m_header(new QWidget(this)), m_content(content) {
    auto *icon = new TVSymbolLabel(systemImage, 20, TVPalette::green(), m_header);
    auto *label = new TVLabel(title, TVPalette::text(), m_header);
    label->setFont(tvFont(TVTextStyle::title3, QFont::DemiBold));
    auto *headerLayout = new QHBoxLayout(m_header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->addWidget(icon);
    // The stretch gives the title all the width the icon leaves.
    headerLayout->addWidget(label, 1);
    m_header->setAccessibleName(title);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(14);
    layout->addWidget(m_header);
    // Adding the content to the layout makes the card its parent and so its owner.
    layout->addWidget(m_content);
    // Takes up spare height, so header and content stay at the top of a card taller than they
    // need.
    layout->addStretch(1);
    applyCardBackground(this, true);
}

} // namespace halvorane
