#pragma once
// The Close button of the detached panel: a 17-point circle with an "xmark", pressed only inside
// the circle.

#include <QAbstractButton>

namespace halvorane {

class TVMenuCloseButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit TVMenuCloseButton(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
};

} // namespace halvorane
