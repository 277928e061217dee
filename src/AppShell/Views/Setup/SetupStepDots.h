#pragma once
// Set-up's step dots: one 9-point dot per step, 6 apart, the current one green; not read by
// accessibility.

#include <QWidget>

namespace halvorane {

class SetupStepDots : public QWidget {
    Q_OBJECT
public:
    SetupStepDots(int count, int current, QWidget *parent = nullptr);

    void setCurrent(int current);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_count;
    int m_current;
};

} // namespace halvorane
