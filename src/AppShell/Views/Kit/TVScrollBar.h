#pragma once
// A slim scroll bar drawn in the palette: no track, a rounded thumb in the secondary text colour,
// resolved for the appearance it is drawn in.

#include <QScrollBar>

namespace halvorane {

class TVScrollBar : public QScrollBar {
    Q_OBJECT
public:
    explicit TVScrollBar(Qt::Orientation orientation, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace halvorane
