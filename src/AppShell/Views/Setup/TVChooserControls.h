#pragma once
// What the TV chooser and its pairing panel share beyond the Kit's controls: their spacings and
// the thin rule between areas.

#include "AppShell/Views/Kit/TVPalette.h"

#include <QWidget>

namespace halvorane::chooser {

constexpr int spacing = 8;
constexpr int sectionSpacing = 6;

// A thin rule between the areas.
class Divider : public QWidget {
public:
    explicit Divider(QWidget *parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override;
};

} // namespace halvorane::chooser
