#pragma once
// One page of set-up: its widgets follow the services while it shows, and a page is made anew at
// each showing. Also the texts and the column every page is built from.

#include "AppShell/Views/Kit/TVPalette.h"

#include <QWidget>

class QVBoxLayout;

namespace halvorane {

class TVLabel;

class SetupPage : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    // Shows the services' state of the moment.
    virtual void render() {}
    // The page was stepped to: what each showing does afresh.
    virtual void start() {}

protected:
    // The page's items, top to bottom, 12 points apart.
    static QVBoxLayout *column(QWidget *owner);
    // A body text that wraps.
    static TVLabel *text(const QString &shown, QWidget *parent, const TVDynamicColor &color = TVPalette::text());
    // A caption in the secondary colour.
    static TVLabel *caption(const QString &shown, QWidget *parent);
    // A symbol beside a text, both in one colour.
    static QWidget *symbolLabel(const QString &symbol, TVLabel *label, const TVDynamicColor &color, QWidget *parent);
};

} // namespace halvorane
