#pragma once
// The segmented volume bar: 25 segments lit along a curve that gives the low volumes most of the
// bar. It shows a value and, dragged or clicked, reports the volume under the pointer; it never
// changes its own value (the owner stores what it reports and sets it back).

#include <QWidget>
#include <functional>

namespace halvorane {

// A volume 0…100 to the fill fraction 0…1 of the bar, and back.
double volumeFraction(double volume);
double volumeForFraction(double fraction);

class TVVolumeBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int segmentCount = 25;

    explicit TVVolumeBar(QWidget *parent = nullptr);

    double value() const { return m_value; }
    void setValue(double value);
    bool isMuted() const { return m_isMuted; }
    void setMuted(bool muted);
    // The new volume the user chose; called during a drag and after an accessibility adjustment.
    void setChange(std::function<void(double)> change) { m_change = std::move(change); }
    // True before every change caused by a drag; false when the drag ends and after every
    // accessibility adjustment.
    void setEditingChanged(std::function<void(bool)> editingChanged) { m_editingChanged = std::move(editingChanged); }

    // How many segments, from the left, are lit for a value and mute state.
    static int litSegments(double value, bool muted);
    // The volume for a pointer position across a bar of that width.
    static double volumeAt(double x, double width);

    // Accessibility adjustment by one step (+1 or −1).
    void adjust(int step);

    QSize sizeHint() const override { return {200, 20}; }
    QSize minimumSizeHint() const override { return {75, 20}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void dragTo(double x);

    double m_value = 0;
    bool m_isMuted = false;
    std::function<void(double)> m_change;
    std::function<void(bool)> m_editingChanged;
};

} // namespace halvorane
