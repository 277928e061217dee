#pragma once
// The drawn TV's screen area: the background colour to every edge, its corners rounded (radius 7)
// by covering what its layers draw outside them in the bezel's colour. While the TV powers off it
// shows a picture of the screen card, scaled vertically about its centre.

#include <QPixmap>
#include <QWidget>

namespace halvorane {

class TVMenuScreen : public QWidget {
    Q_OBJECT
public:
    TVMenuScreen(int height, QWidget *parent = nullptr);

    // Raised over every layer after the layers are made.
    void raiseCorners();
    void setPicture(const QPixmap &picture);
    void setScale(double scale);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    class Corners;

    Corners *m_corners;
    QPixmap m_picture;
    double m_scale = 1;
};

} // namespace halvorane
