#pragma once
// Labels drawn in one palette colour that is resolved each time they paint, so they follow the
// appearance of the window they are in: a plain-text label and a symbol image.

#include "AppShell/Views/Kit/TVPalette.h"
#include "AppShell/Views/Kit/TVTextStyle.h"

#include <QLabel>

namespace halvorane {

class TVLabel : public QLabel {
    Q_OBJECT
public:
    explicit TVLabel(const QString &text = {}, const TVDynamicColor &color = TVPalette::text(),
                     QWidget *parent = nullptr);

    const TVDynamicColor &textColor() const { return m_color; }
    void setTextColor(const TVDynamicColor &color);
    // One line cut with "…" to the label's width (the label then asks for no width of its own).
    void setElided(bool elided);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TVDynamicColor m_color;
    bool m_elided = false;
};

// A label in a text style, on one line; `weight` replaces the style's own.
TVLabel *tvLabel(const QString &text, TVTextStyle style, const TVDynamicColor &color, QWidget *parent = nullptr,
                 std::optional<QFont::Weight> weight = std::nullopt);
// A label in a text style whose text breaks into lines at the label's width.
TVLabel *tvWrappingLabel(const QString &text, TVTextStyle style, const TVDynamicColor &color,
                         QWidget *parent = nullptr);

// A label whose text the user can select and copy, drawn in a palette colour resolved as it
// paints (links in the palette's blue).
class TVSelectableLabel : public QLabel {
    Q_OBJECT
public:
    explicit TVSelectableLabel(const QString &text = {}, const TVDynamicColor &color = TVPalette::text(),
                               QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TVDynamicColor m_color;
};

// A system symbol `points` wide and high, centred in the label.
class TVSymbolLabel : public QWidget {
    Q_OBJECT
public:
    TVSymbolLabel(const QString &symbol, int points, const TVDynamicColor &color, QWidget *parent = nullptr);

    const QString &symbol() const { return m_symbol; }
    const TVDynamicColor &color() const { return m_color; }
    void setSymbol(const QString &symbol, const TVDynamicColor &color);

    QSize sizeHint() const override { return {m_points, m_points}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    int m_points;
    TVDynamicColor m_color;
};

} // namespace halvorane
