#pragma once
// The button of the on-screen remote: a capsule, rounded rectangle or circle that turns green with
// its label in the background colour while its key is held on the keyboard or the mouse presses
// it; framed buttons are filled and outlined. Remote buttons never take the keyboard focus.

#include "AppShell/Views/Kit/TVPalette.h"

#include <QAbstractButton>
#include <QPainterPath>

namespace halvorane {

struct RemoteButtonStyle {
    enum class Shape { capsule, roundedRectangle, circle };

    Shape shape = Shape::capsule;
    qreal cornerRadius = 0; // of a rounded rectangle
    TVDynamicColor tint = TVPalette::text();
    bool isLit = false;
    bool isFramed = true;
    TVDynamicColor fill = TVPalette::controlFill();
    TVDynamicColor border = TVPalette::controlBorder();

    // The shape in a button's rectangle: its outline, fill area and hit area.
    QPainterPath outline(const QRectF &rect) const;
};

// The label: a symbol, a text, or both side by side; or one of them over a small hint.
struct RemoteButtonLabel {
    QString symbol;
    int symbolSize = 16;
    QString text;
    QFont font;
    QString hint;        // under the symbol or text, at 0.65 opacity
    int hintSpacing = 0; // between the two lines
    QSize frame;         // the label's frame, which is the button's size
};

class RemoteButton : public QAbstractButton {
    Q_OBJECT
public:
    RemoteButton(RemoteButtonStyle style, RemoteButtonLabel label, QWidget *parent = nullptr);

    const RemoteButtonStyle &buttonStyle() const { return m_style; }
    void setLit(bool lit);
    // Lit now: its key is held, or the mouse presses it.
    bool isShownLit() const { return m_style.isLit || isDown(); }
    void setHint(const QString &hint);
    const RemoteButtonLabel &label() const { return m_label; }
    void setLabelText(const QString &text);
    // Disabled on its own account (not by a disabled container): drawn at 0.35.
    bool isDimmed() const { return testAttribute(Qt::WA_ForceDisabled); }
    // What is drawn now: the shape's fill (transparent when none) and the label's colour.
    QColor fillColor() const;
    QColor labelColor() const;

    QSize sizeHint() const override { return m_label.frame; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    RemoteButtonStyle m_style;
    RemoteButtonLabel m_label;
};

} // namespace halvorane
