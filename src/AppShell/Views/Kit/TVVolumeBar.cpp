/*
 * Maps volumes to bar fractions along a curve, paints the lit segments and turns pointer positions
 * back into volumes. Pointer and accessibility input both end in the owner's callbacks, and
 * m_value changes only through setValue. Until the owner sets a reported volume back, the bar goes
 * on showing the old one. A drag reports the start of editing before each volume and the end on
 * release.
 */
#include "AppShell/Views/Kit/TVVolumeBar.h"

#include "AppShell/Views/Kit/TVPalette.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <mutex>

namespace halvorane {

namespace {

// The scale equals the bend plus 100, which makes volume 100 fill the bar exactly; change one and
// the other must follow.
constexpr double curveScale = 121.42857142857143;
constexpr double curveBend = 21.428571428571427;

double clampedVolume(double volume) { return volume <= 0 ? 0 : std::min(volume, 100.0); }

// The bar as one adjustable element named "Volume" whose value is the whole-number volume.
class AccessibleVolumeBar : public QAccessibleWidget {
public:
    explicit AccessibleVolumeBar(TVVolumeBar *bar) : QAccessibleWidget(bar, QAccessible::Slider) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return QStringLiteral("Volume");
        // The value is rounded, so 37.6 reads as 38, and it is still read out while the bar is
        // muted.
        if (t == QAccessible::Value)
            return QString::number(std::llround(bar()->value()));
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override { return {increaseAction(), decreaseAction()}; }
    void doAction(const QString &name) override {
        if (name == increaseAction())
            bar()->adjust(+1);
        else if (name == decreaseAction())
            bar()->adjust(-1);
    }

private:
    TVVolumeBar *bar() const { return static_cast<TVVolumeBar *>(widget()); }
};

QAccessibleInterface *accessibleVolumeBar(const QString &className, QObject *object) {
    // The name must match the class's meta-object name, namespace included, or the bar loses its
    // custom accessibility. Returning null leaves other objects to the other factories.
    if (className == QLatin1String("halvorane::TVVolumeBar") && object && object->isWidgetType())
        return new AccessibleVolumeBar(static_cast<TVVolumeBar *>(object));
    return nullptr;
}

} // namespace

// Rises steeply at first: volume 15 gives 0.5 and volume 50 gives 0.85. Volumes are expected to be
// 0 or more, since the divisor reaches zero at minus curveBend.
double volumeFraction(double volume) { return curveScale * volume / ((volume + curveBend) * 100); }

// The exact inverse of volumeFraction: 0.5 gives level 50 and so volume 15. The divisor stays
// positive for fractions up to 1, which volumeAt ensures by clamping first.
double volumeForFraction(double fraction) {
    const double level = 100 * fraction;
    return curveBend * level / (curveScale - level);
}

TVVolumeBar::TVVolumeBar(QWidget *parent) : QWidget(parent) {
    // Accessibility factories are process-wide, so the first bar built installs this one for all
    // later bars.
    static std::once_flag factoryInstalled;
    std::call_once(factoryInstalled, [] { QAccessible::installFactory(accessibleVolumeBar); });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Stores the value as given and calls no callback, so an owner can call it from inside its change
// handler without a loop.
void TVVolumeBar::setValue(double value) {
    if (value == m_value)
        return;
    m_value = value;
    update();
}

void TVVolumeBar::setMuted(bool muted) {
    if (muted == m_isMuted)
        return;
    m_isMuted = muted;
    update();
}

int TVVolumeBar::litSegments(double value, bool muted) {
    if (muted)
        return 0;
    // Rounding up lights a segment for even the smallest volume above 0: volume 10 gives 9.66 and
    // so 10 segments. The clamp covers values outside 0 to 100.
    const double lit = std::ceil(volumeFraction(value) * segmentCount);
    return int(std::clamp(lit, 0.0, double(segmentCount)));
}

double TVVolumeBar::volumeAt(double x, double width) {
    // A drag can leave the bar, so positions past either end count as that end; a bar without
    // width gives 0.
    const double position = width > 0 ? x / width : 0;
    const double level = position <= 0 ? 0 : std::min(position, 1.0);
    return clampedVolume(volumeForFraction(level));
}

void TVVolumeBar::adjust(int step) {
    // Steps from the value last set, so two steps without a setValue between them report the same
    // volume. At 100 a step up reports 100 again.
    const double adjusted = clampedVolume(m_value + step);
    if (m_change)
        m_change(adjusted);
    if (m_editingChanged)
        m_editingChanged(false);
}

void TVVolumeBar::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    constexpr double gap = 2;
    // The 24 gaps come off first: a width of 200 leaves 152, so segments are 6.08 wide and start
    // every 8.08.
    const double segmentWidth = (width() - gap * (segmentCount - 1)) / segmentCount;
    const int lit = litSegments(m_value, m_isMuted);
    const QColor litColor = TVPalette::green().resolve(this);
    const QColor unlitColor = TVPalette::track().resolve(this);
    for (int i = 0; i < segmentCount; ++i) {
        const double height = i < lit ? 16 : 6;
        const QRectF segment(i * (segmentWidth + gap), (this->height() - height) / 2, segmentWidth, height);
        painter.setBrush(i < lit ? litColor : unlitColor);
        painter.drawRoundedRect(segment, 1, 1);
    }
}

void TVVolumeBar::dragTo(double x) {
    if (m_editingChanged)
        m_editingChanged(true);
    if (m_change)
        m_change(volumeAt(x, width()));
}

void TVVolumeBar::mousePressEvent(QMouseEvent *event) { dragTo(event->position().x()); }

void TVVolumeBar::mouseMoveEvent(QMouseEvent *event) {
    if (event->buttons() & Qt::LeftButton)
        dragTo(event->position().x());
}

// Reports no volume of its own; the last press or move has already given it.
void TVVolumeBar::mouseReleaseEvent(QMouseEvent *) {
    if (m_editingChanged)
        m_editingChanged(false);
}

} // namespace halvorane
