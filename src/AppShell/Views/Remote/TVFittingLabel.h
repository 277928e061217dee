#pragma once
// A short text in a palette colour that keeps to its lines: it shrinks its font down to a smallest
// scale before it truncates, at the end or, for text being typed, at the start.

#include "AppShell/Views/Kit/TVPalette.h"

#include <QWidget>

namespace halvorane {

class TVFittingLabel : public QWidget {
    Q_OBJECT
public:
    struct Fit {
        int maximumLines = 1;
        qreal minimumScale = 1.0;                 // 0.6: down to 60 % of the font's size
        Qt::TextElideMode elide = Qt::ElideRight; // ElideLeft keeps the end in view
        Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    };

    TVFittingLabel(const QString &text, const QFont &font, const TVDynamicColor &color, Fit fit,
                   QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    void setTextColor(const TVDynamicColor &color);
    const TVDynamicColor &textColor() const { return m_color; }

    // How the text is drawn in a width: the font size used and the lines shown.
    struct Layout {
        qreal pixelSize = 0;
        QStringList lines;
    };
    Layout layoutFor(qreal width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QStringList wrapped(const QFont &font, qreal width) const;

    QString m_text;
    TVDynamicColor m_color;
    Fit m_fit;
};

} // namespace halvorane
