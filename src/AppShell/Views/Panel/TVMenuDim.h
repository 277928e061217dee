#pragma once
// Black at opacity 0.4 over the drawn TV's screen while the menu is open; a click on it closes
// the menu.

#include <QWidget>
#include <functional>

namespace halvorane {

class TVMenuDim : public QWidget {
    Q_OBJECT
public:
    TVMenuDim(std::function<void()> tapped, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    std::function<void()> m_tapped;
};

} // namespace halvorane
