#pragma once
// The rounded panel of the windows: a rounded rectangle filled in one colour, with an optional
// border stroked inside its edge (cards, the drawn TV's bezel, the menu list, inset areas).

#include "AppShell/Views/Kit/TVPalette.h"

#include <QWidget>
#include <optional>

class QPainter;

namespace halvorane {

struct TVPanelBorder {
    QColor color;
    qreal width = 1;
};

// Draws the panel into `rect`; the border lies inside the edge, its corners following the fill's.
void paintRoundedPanel(QPainter &painter, const QRectF &rect, qreal radius, const QColor &fill,
                       std::optional<TVPanelBorder> border = std::nullopt);

// A widget drawn as a rounded panel of palette colours, resolved each time it paints.
class TVRoundedPanel : public QWidget {
    Q_OBJECT
public:
    TVRoundedPanel(const TVDynamicColor &fill, qreal radius, QWidget *parent = nullptr);

    // A border `width` wide in `color`, inside the edge.
    void setBorder(const TVDynamicColor &color, qreal width);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Border {
        TVDynamicColor color;
        qreal width;
    };

    TVDynamicColor m_fill;
    qreal m_radius;
    std::optional<Border> m_border;
};

} // namespace halvorane
