#pragma once
// The drawn TV's stand: a 46 x 12 neck and a 140 x 6 foot.

#include <QWidget>

namespace halvorane {

class TVStand : public QWidget {
    Q_OBJECT
public:
    explicit TVStand(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace halvorane
