#pragma once
// The rounded card: its background and border for any widget, and the titled card of the
// settings sections.

#include <QWidget>

class QPainter;

namespace halvorane {

// Draws the card background (palette card colour, 14-point corners) and, inside its edge, the
// 2-point border (card-border colour at 0.85 when highlighted, else 0.4) behind the widget's own
// painting, on every paint.
void applyCardBackground(QWidget *widget, bool highlighted);
void paintCardBackground(QPainter &painter, const QRectF &rect, bool highlighted, const QWidget *appearanceSource);

// A card with a header (a green symbol and the title) above its content, top-leading.
class TVCard : public QWidget {
    Q_OBJECT
public:
    TVCard(const QString &title, const QString &systemImage, QWidget *content, QWidget *parent = nullptr);

    QWidget *content() const { return m_content; }
    QWidget *header() const { return m_header; }

private:
    QWidget *m_header;
    QWidget *m_content;
};

} // namespace halvorane
