#include "AppShell/Views/Setup/TVChooserControls.h"

#include "AppShell/Views/Kit/TVButtonStyle.h"
#include "AppShell/Views/Kit/TVLabel.h"
#include "AppShell/Views/Kit/TVTextStyle.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace halvorane::chooser {

TVLabel *label(const QString &text, const TVDynamicColor &color, QWidget *parent, bool wraps) {
    auto *made = new TVLabel(text, color, parent);
    made->setWordWrap(wraps);
    made->setFont(tvFont(TVTextStyle::body));
    return made;
}

TVButton *button(const QString &title, QWidget *parent) {
    auto *made = new TVButton(title, parent);
    made->setFocusPolicy(Qt::NoFocus);
    return made;
}

QHBoxLayout *row(QWidget *parent) {
    auto *layout = new QHBoxLayout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

QVBoxLayout *stack(QWidget *parent, int between) {
    auto *layout = new QVBoxLayout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(between);
    return layout;
}

void Divider::paintEvent(QPaintEvent *) {
    QColor color = TVPalette::cardBorder().resolve(this);
    color.setAlphaF(0.4f);
    QPainter(this).fillRect(rect(), color);
}

} // namespace halvorane::chooser
