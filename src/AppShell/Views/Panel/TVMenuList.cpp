/*
 * A fixed-width column that starts empty: the constructor installs the layout, which addRow needs,
 * and each new row goes to its end.
 */
#include "AppShell/Views/Panel/TVMenuList.h"

#include "AppShell/Views/Kit/TVLayout.h"
#include "AppShell/Views/Panel/MenuRowButton.h"

namespace halvorane {

TVMenuList::TVMenuList(QWidget *parent) : TVRoundedPanel(TVPalette::menuFill(), 8, parent) {
    setBorder(TVPalette::menuBorder(), 1.5);
    setFixedWidth(230);
    tvColumn(this, 2, 6);
}

// The list owns the row as its parent; the caller connects its signals.
MenuRowButton *TVMenuList::addRow(const QString &title, const QString &symbol, const QString &shortcut) {
    auto *row = new MenuRowButton(title, symbol, shortcut, this);
    layout()->addWidget(row);
    return row;
}

} // namespace halvorane
