/*
 * Makes the shared pieces of a set-up page under the parent it is given; adding them to a layout
 * is left to the page that asks.
 */
#include "AppShell/Views/Setup/SetupPage.h"

#include "AppShell/Views/Kit/TVLabel.h"
#include "AppShell/Views/Kit/TVLayout.h"
#include "AppShell/Views/Kit/TVTextStyle.h"

namespace halvorane {

QVBoxLayout *SetupPage::column(QWidget *owner) { return tvColumn(owner, 12); }

TVLabel *SetupPage::text(const QString &shown, QWidget *parent, const TVDynamicColor &color) {
    return tvWrappingLabel(shown, TVTextStyle::body, color, parent);
}

TVLabel *SetupPage::caption(const QString &shown, QWidget *parent) {
    return tvWrappingLabel(shown, TVTextStyle::caption, TVPalette::secondaryText(), parent);
}

QWidget *SetupPage::symbolLabel(const QString &symbol, TVLabel *label, const TVDynamicColor &color, QWidget *parent) {
    auto *line = new QWidget(parent);
    QHBoxLayout *layout = tvRow(line, 6);
    // Whatever parent the label came with, the row takes it over, so hiding or deleting the row
    // covers symbol and text together.
    label->setParent(line);
    layout->addWidget(new TVSymbolLabel(symbol, 15, color, line));
    layout->addWidget(label, 1);
    return line;
}

} // namespace halvorane
