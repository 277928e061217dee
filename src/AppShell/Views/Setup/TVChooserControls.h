#pragma once
// The controls the TV chooser and its pairing panel are built from: body labels, buttons that
// leave the keyboard where it is, rows and stacks without margins, and the thin rule between areas.

#include "AppShell/Views/Kit/TVPalette.h"

#include <QWidget>

class QHBoxLayout;
class QVBoxLayout;

namespace halvorane {

class TVButton;
class TVLabel;

namespace chooser {

constexpr int spacing = 8;
constexpr int sectionSpacing = 6;

// A body-text label in the colour; wrapping unless told.
TVLabel *label(const QString &text, const TVDynamicColor &color, QWidget *parent, bool wraps = true);
TVButton *button(const QString &title, QWidget *parent);
QHBoxLayout *row(QWidget *parent);
QVBoxLayout *stack(QWidget *parent, int between);

// A thin rule between the areas.
class Divider : public QWidget {
public:
    explicit Divider(QWidget *parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override;
};

} // namespace chooser

} // namespace halvorane
