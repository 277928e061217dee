/*
 * Fits a text into the width the label has when it is painted: layoutFor() tries smaller font
 * sizes until the text needs no more lines than allowed, and shortens it with an ellipsis if the
 * smallest size is still too large. paintEvent() works this out anew each time, so no measurement
 * is stored that a resize or a new text could make stale. The size hints use the unscaled font,
 * not the fitted one.
 */
#include "AppShell/Views/Remote/TVFittingLabel.h"

#include <QFontInfo>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace halvorane {

namespace {
constexpr qreal scaleStep = 0.05;
} // namespace

TVFittingLabel::TVFittingLabel(const QString &text, const QFont &font, const TVDynamicColor &color, Fit fit,
                               QWidget *parent)
    : QWidget(parent), m_text(text), m_color(color), m_fit(fit) {
    setFont(font);
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void TVFittingLabel::setText(const QString &text) {
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void TVFittingLabel::setTextColor(const TVDynamicColor &color) {
    m_color = color;
    update();
}

// Only the line breaks are taken from this layout; it is not drawn. The zero-width space that
// allows a break after a plus is removed again, and trimming drops the white space at the line
// ends. A U+2028 in the text forces a new line.
QStringList TVFittingLabel::wrapped(const QFont &font, qreal width) const {
    // A key name may break after each "+" ("Shift+" above "Space"), as between words.
    const QString breakable = QString(m_text).replace(u'+', QStringLiteral("+\u200B"));
    QStringList lines;
    QTextLayout layout(breakable, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines << breakable.mid(line.textStart(), line.textLength()).remove(u'\u200B').trimmed();
    }
    layout.endLayout();
    return lines;
}

TVFittingLabel::Layout TVFittingLabel::layoutFor(qreal width) const {
    const qreal base = font().pixelSize() > 0 ? font().pixelSize() : QFontInfo(font()).pixelSize();
    QFont sized = font();
    // Sizes are rounded to whole pixels: from 11 with a minimum scale of 0.85 the tries are 11,
    // 10, 10 and 9. The 1e-9 keeps the last try when repeated subtraction lands just below the
    // minimum.
    for (qreal scale = 1.0; scale >= m_fit.minimumScale - 1e-9; scale -= scaleStep) {
        sized.setPixelSize(qMax(1, int(std::lround(base * scale))));
        const QFontMetricsF metrics(sized);
        if (m_fit.maximumLines == 1) {
            if (metrics.horizontalAdvance(m_text) <= width)
                return {qreal(sized.pixelSize()), {m_text}};
        } else if (const QStringList lines = wrapped(sized, width); lines.size() <= m_fit.maximumLines) {
            return {qreal(sized.pixelSize()), lines};
        }
    }
    // Still too long at the smallest scale: the last line shown is truncated.
    const QFontMetricsF metrics(sized);
    if (m_fit.maximumLines == 1)
        return {qreal(sized.pixelSize()), {metrics.elidedText(m_text, m_fit.elide, width)}};
    QStringList lines = wrapped(sized, width).mid(0, m_fit.maximumLines);
    const QString rest = m_text.mid(m_text.indexOf(lines.last()));
    // The last line by itself already fits, so eliding it alone would add no ellipsis; the text
    // running on behind it shows that something was left out.
    lines.last() = metrics.elidedText(rest, Qt::ElideRight, width);
    return {qreal(sized.pixelSize()), lines};
}

QSize TVFittingLabel::sizeHint() const {
    // The height reserves every allowed line even for a short text, so a new text does not move
    // the rows below.
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(m_text), metrics.height() * m_fit.maximumLines};
}

// A minimum width of zero lets the layout make the label narrower than its text, which is when the
// fitting is needed.
QSize TVFittingLabel::minimumSizeHint() const { return {0, sizeHint().height()}; }

void TVFittingLabel::paintEvent(QPaintEvent *) {
    const Layout layout = layoutFor(width());
    QPainter painter(this);
    QFont sized = font();
    sized.setPixelSize(int(layout.pixelSize));
    painter.setFont(sized);
    painter.setPen(m_color.resolve(this));
    const qreal lineHeight = QFontMetricsF(sized).height();
    const qreal textHeight = lineHeight * layout.lines.size();
    qreal top = 0;
    if (m_fit.alignment & Qt::AlignVCenter)
        top = (height() - textHeight) / 2;
    else if (m_fit.alignment & Qt::AlignBottom)
        top = height() - textHeight;
    for (const QString &line : layout.lines) {
        painter.drawText(QRectF(0, top, width(), lineHeight),
                         int(m_fit.alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter | Qt::TextSingleLine, line);
        top += lineHeight;
    }
}

} // namespace halvorane
