#pragma once
// The capsule button of every window. A style is set on a button or on a container of buttons;
// each `TVButton` draws with the style of its nearest styled ancestor (itself included), so an
// inner style overrides an outer one.

#include "AppShell/Views/Kit/TVPalette.h"

#include <QAbstractButton>
#include <QMetaType>
#include <QSizeF>
#include <optional>

namespace halvorane {

struct TVButtonStyle {
    TVDynamicColor tint = TVPalette::text(); // label colour of a non-primary button
    bool isPrimary = false;                  // filled green, labelled in the background colour
    std::optional<QSizeF> size;              // exact frame; absent for the ordinary capsule

    // Sets this style on a button or a container of buttons.
    void apply(QWidget *widget) const;
    // The style a widget draws with: the nearest one set on it or an ancestor, else the default.
    static TVButtonStyle effective(const QWidget *widget);
};

class TVButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit TVButton(const QString &text = {}, QWidget *parent = nullptr);
    // A button labelled by a system symbol before its text (or alone, without a text).
    TVButton(const QString &text, const QString &symbol, QWidget *parent = nullptr);

    const QString &symbol() const { return m_symbol; }

    bool isHovered() const { return m_isHovered; }
    // The capsule's fill and the whole button's opacity as drawn now.
    QColor fillColor() const;
    qreal drawnOpacity() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool event(QEvent *event) override;

private:
    QFont labelFont(const TVButtonStyle &style) const;
    QRectF capsuleRect() const;
    // The symbol's side for a label font.
    static int symbolSide(const QFont &font) { return font.pixelSize() + 2; }
    int labelWidth(const QFont &font) const;

    QString m_symbol;
    bool m_isHovered = false;
};

// A capsule button that never takes the keyboard focus: the windows act on Return and their own
// keys, which a focused button would take.
TVButton *tvButton(const QString &text, QWidget *parent = nullptr);

} // namespace halvorane

Q_DECLARE_METATYPE(halvorane::TVButtonStyle)
