#pragma once
// The panel's menu list: rows on the menu colour in a rounded rectangle of radius 8, bordered 1.5
// inside, 230 points wide.

#include "AppShell/Views/Kit/TVRoundedPanel.h"

namespace halvorane {

class MenuRowButton;

class TVMenuList : public TVRoundedPanel {
    Q_OBJECT
public:
    explicit TVMenuList(QWidget *parent = nullptr);

    MenuRowButton *addRow(const QString &title, const QString &symbol, const QString &shortcut = {});
};

} // namespace halvorane
