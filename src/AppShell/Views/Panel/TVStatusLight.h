#pragma once
// The status light of the panel's button strip: a 9-point circle in the colour of the TV's
// status (green reachable, red unreachable, amber otherwise); not read by accessibility.

#include <QWidget>

namespace halvorane {

class TVStore;

class TVStatusLight : public QWidget {
    Q_OBJECT
public:
    explicit TVStatusLight(TVStore &store, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TVStore &m_store;
};

} // namespace halvorane
