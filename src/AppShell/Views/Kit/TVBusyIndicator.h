#pragma once
// The small busy indicator: twelve spokes turning, drawn in one palette colour (the text colour
// unless tinted; the leading spoke whole, those behind it fading), and turning only while shown.

#include "AppShell/Views/Kit/TVPalette.h"

#include <QTimer>
#include <QWidget>

namespace halvorane {

class TVBusyIndicator : public QWidget {
    Q_OBJECT
public:
    explicit TVBusyIndicator(QWidget *parent = nullptr);

    QSize sizeHint() const override { return {16, 16}; }
    bool isTurning() const { return m_timer.isActive(); }
    void setColor(const TVDynamicColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QTimer m_timer;
    int m_leading = 0;
    TVDynamicColor m_color = TVPalette::text();
};

} // namespace halvorane
