#pragma once
// A plain button that is only a system symbol in a palette colour, in a fixed frame that is all
// clickable (the mute button, the panel's Close button). Dimmed to 0.35 while disabled.

#include "AppShell/Views/Kit/TVPalette.h"

#include <QAbstractButton>

namespace halvorane {

class TVSymbolButton : public QAbstractButton {
    Q_OBJECT
public:
    TVSymbolButton(const QString &symbol, int symbolSide, QSize frame, QWidget *parent = nullptr);

    const QString &symbol() const { return m_symbol; }
    void setSymbol(const QString &symbol);
    // A text that is both the tooltip and the accessible name.
    void setHelp(const QString &help);

    QSize sizeHint() const override { return m_frame; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    int m_symbolSide;
    QSize m_frame;
};

} // namespace halvorane
