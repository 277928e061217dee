/*
 * Builds three pages once, stacked, and from then on only switches and refills them: each
 * connected store or HDMI-CEC signal ends in render(), which picks the page, fills the texts of
 * all pages and finishes with showLevel(). The level has two sources that share m_level:
 * syncLevel() copies what the TV reports, and sendVolume() takes the slider's value and passes it
 * to the store. While m_isDragging is set, syncLevel() does nothing, so a late report can't pull
 * the slider from under the pointer. Commands are started detached, and their effect shows up only
 * through a later status.
 */
#include "AppShell/Views/Panel/TVScreenView.h"

#include "AppShell/AppServices.h"
#include "AppShell/Views/Kit/TVButtonStyle.h"
#include "AppShell/Views/Kit/TVLabel.h"
#include "AppShell/Views/Kit/TVLayout.h"
#include "AppShell/Views/Kit/TVPalette.h"
#include "AppShell/Views/Kit/TVRoundedPanel.h"
#include "AppShell/Views/Kit/TVTextStyle.h"
#include "AppShell/Views/Kit/TVVolumeBar.h"
#include "AppShell/Views/Panel/MenuModel.h"
#include "AppShell/Views/Panel/TVSymbolButton.h"
#include "AppShell/Views/Panel/TVWaveShape.h"
#include "CoreKit/DetachedTask.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace halvorane {

namespace {

using Kind = TVStore::Status::Kind;

// A spring of response 0.3 s and damping fraction 0.45, as an easing over `springDuration`: it
// overshoots, swings back and has settled by the end.
constexpr int springDuration = 800;

// Step response of an underdamped spring: 0 at progress 0, then a decaying oscillation around 1.
// With these constants natural is about 20.9 and damped about 18.7 radians per second, so the
// first peak comes at about 0.17 s with a value near 1.2; at 0.8 s the remaining error is below
// 0.001. The damping must stay below 1, or damped is no longer a positive number to divide by.
qreal springEasing(qreal progress) {
    constexpr double response = 0.3;
    constexpr double damping = 0.45;
    const double natural = 2 * M_PI / response;
    const double damped = natural * std::sqrt(1 - damping * damping);
    const double t = progress * springDuration / 1000.0;
    return 1 - std::exp(-damping * natural * t) *
                   (std::cos(damped * t) + damping * natural / damped * std::sin(damped * t));
}

bool isReachable(const TVStore::Status &status) { return status.kind() == Kind::reachable; }
// An unknown mute state counts as not muted, and so does any state while the TV isn't reachable.
bool isMuted(const TVStore::Status &status) { return isReachable(status) && status.muted().value_or(false); }
// Gives no volume unless the TV is reachable, even if the status still carries one.
std::optional<qint64> reportedVolume(const TVStore::Status &status) {
    return isReachable(status) ? status.volume() : std::nullopt;
}

// Unreachable has no text here because screen() shows the "NO SIGNAL" page for it, which hides
// this line.
QString statusLine(Kind kind) {
    switch (kind) {
    case Kind::reachable: return QStringLiteral("Reachable on the network");
    case Kind::checking: return QStringLiteral("Checking…");
    case Kind::notConfigured: return QStringLiteral("Choose your TV to control its volume.");
    case Kind::unreachable: break;
    }
    return {};
}

QString powerWord(CECMonitor::TVPower power) {
    switch (power) {
    case CECMonitor::TVPower::on: return QStringLiteral("on");
    case CECMonitor::TVPower::standby: return QStringLiteral("standby");
    case CECMonitor::TVPower::unknown: break;
    }
    return QStringLiteral("unknown");
}

// "HDMI-CEC: TV <power>, showing this computer: <active>", while the monitor runs and this computer
// may have HDMI-CEC.
std::optional<QString> cecLine(const CECMonitor &monitor, const CECSupport &cec) {
    if (!monitor.isRunning() || !CECSupport::countsAsPresent(cec.hardwareCount()))
        return std::nullopt;
    // Three-valued: no value means the monitor doesn't know, which is reported as "unknown" rather
    // than "no".
    const std::optional<bool> active = monitor.macIsActiveSource();
    const QString showing = !active   ? QStringLiteral("unknown")
                            : *active ? QStringLiteral("yes")
                                      : QStringLiteral("no");
    return QStringLiteral("HDMI-CEC: TV ") + powerWord(monitor.tvPower()) +
           QStringLiteral(", showing this computer: ") + showing;
}

// Rounds halves away from zero, as sendVolume() does, so the number shown during a drag is the
// number sent: 42.5 gives 43 in both.
QString wholeNumber(double value) { return QString::number(std::llround(value)); }

TVSymbolButton *muteButton(QWidget *parent) {
    return new TVSymbolButton(QStringLiteral("speaker.wave.2.fill"), 15, {22, 20}, parent);
}

// The test card's bars: white, yellow, cyan, green, pink, red and blue, each at opacity 0.8.
const QList<QColor> &colorBars() {
    // Built at the first call and kept, so the opacity is applied once and painting only reads the
    // list.
    static const QList<QColor> bars = [] {
        QList<QColor> colors{QColor(0xFFFFFF), QColor(0xFFCC00), QColor(0x32ADE6), QColor(0x34C759),
                             QColor(0xFF2D55), QColor(0xFF3B30), QColor(0x007AFF)};
        for (QColor &color : colors)
            color.setAlphaF(0.8f);
        return colors;
    }();
    return bars;
}

} // namespace

// Fills its whole area with the bars and serves as the background page that the "No TV Set Up" box
// sits on.
class TVScreenView::ColorBars : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        const QList<QColor> &bars = colorBars();
        for (int i = 0; i < bars.size(); ++i) {
            // Each bar ends where the next begins, so rounding leaves no gaps and the last bar
            // reaches the edge. At width 100 the edges are 0, 14, 28, 42, 57, 71, 85 and 100.
            const int left = width() * i / int(bars.size());
            const int right = width() * (i + 1) / int(bars.size());
            painter.fillRect(QRect(left, 0, right - left, height()), bars[i]);
        }
    }
};

// The two waves, green over blue, springing to each new strength.
class TVScreenView::Wave : public QWidget {
public:
    explicit Wave(QWidget *parent) : QWidget(parent) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        setMinimumHeight(16);
        m_spring.setDuration(springDuration);
        QEasingCurve curve;
        curve.setCustomType(springEasing);
        m_spring.setEasingCurve(curve);
        // Each animation step stores the strength to paint and asks for a repaint; paintEvent()
        // reads only m_shown.
        QObject::connect(&m_spring, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            m_shown = value.toDouble();
            update();
        });
    }

    double target() const { return m_target; }
    void setStrength(double strength) {
        // showLevel() runs at every signal, mostly with an unchanged strength; without this check
        // each of those calls would restart the spring.
        if (strength == m_target)
            return;
        m_target = strength;
        m_spring.stop();
        // A hidden wave takes the new strength at once, so it doesn't spring from an outdated
        // value when the panel opens.
        if (!isVisible()) {
            m_shown = strength;
            return;
        }
        // Starts from what is on screen, not from the previous target, so a change in mid-swing
        // causes no jump. The overshoot can leave 0…1: springing from 0.5 to 0 dips to about -0.1.
        m_spring.setStartValue(m_shown);
        m_spring.setEndValue(strength);
        m_spring.start();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF area = rect();
        // Blue is drawn second and so lies on top where the lines cross. The colours are resolved
        // at each paint, for this widget.
        for (const auto &[offset, color] : {std::pair{-3.0, &TVPalette::green()}, std::pair{4.0, &TVPalette::blue()}}) {
            QPen pen(color->resolve(this), 3, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
            pen.setMiterLimit(10);
            painter.setPen(pen);
            painter.drawPath(TVWaveShape{m_shown, offset}.path(area));
        }
    }

private:
    QVariantAnimation m_spring;
    // The strength last asked for; m_shown is the one being painted and differs from it while the
    // spring runs.
    double m_target = 0;
    double m_shown = 0;
};

// The model and its services are kept by reference and must outlive the view. The pages have to
// exist before render() is first called, since it writes to their labels.
TVScreenView::TVScreenView(MenuModel &model, QWidget *parent)
    : QWidget(parent), m_store(model.services().tvStore()), m_model(model) {
    m_screens = new QStackedLayout(this);
    m_screens->setContentsMargins(0, 0, 0, 0);
    m_noTV = makeNoTVScreen(model);
    m_noSignal = makeNoSignalScreen();
    m_working = makeWorkingScreen();
    for (QWidget *screen : {m_noTV, m_noSignal, m_working})
        m_screens->addWidget(screen);

    AppServices &services = model.services();
    const auto rerender = [this] { render(); };
    connect(&m_store, &TVStore::selectedChanged, this, rerender);
    // The reported level is taken first, because render() ends by drawing m_level.
    connect(&m_store, &TVStore::statusChanged, this, [this] {
        syncLevel();
        render();
    });
    connect(&m_store, &TVStore::managesVolumeChanged, this, rerender);
    connect(&services.cecMonitor(), &CECMonitor::isRunningChanged, this, rerender);
    connect(&services.cecMonitor(), &CECMonitor::tvPowerChanged, this, rerender);
    connect(&services.cecMonitor(), &CECMonitor::macIsActiveSourceChanged, this, rerender);
    connect(&services.cec(), &CECSupport::hardwareCountChanged, this, rerender);
    render();
}

TVScreenView::~TVScreenView() = default;

// The button's handler captures the model by reference, so it relies on the model living as long
// as this view.
QWidget *TVScreenView::makeNoTVScreen(MenuModel &model) {
    auto *screen = new ColorBars(this);
    auto *layout = new QVBoxLayout(screen);
    layout->setContentsMargins(0, 0, 0, 0);
    // The "No TV Set Up" box.
    auto *box = new TVRoundedPanel(TVPalette::card(), 8, screen);
    box->setObjectName(QStringLiteral("noTVBox"));
    auto *boxLayout = tvColumn(box, 8, 14);
    auto *title = tvLabel(QStringLiteral("No TV Set Up"), TVTextStyle::headline, TVPalette::text(), box);
    title->setAlignment(Qt::AlignCenter);
    auto *setUp = new TVButton(QStringLiteral("Set Up…"), box);
    setUp->setObjectName(QStringLiteral("setUp"));
    TVButtonStyle{}.apply(setUp);
    connect(setUp, &TVButton::clicked, this, [&model] { model.openSetup(); });
    boxLayout->addWidget(title, 0, Qt::AlignHCenter);
    boxLayout->addWidget(setUp, 0, Qt::AlignHCenter);
    layout->addWidget(box, 0, Qt::AlignCenter);
    return screen;
}

QWidget *TVScreenView::makeNoSignalScreen() {
    auto *screen = new QWidget(this);
    auto *layout = tvColumn(screen, 6, 12);
    auto *title = tvLabel(QStringLiteral("NO SIGNAL"), TVTextStyle::title2, TVPalette::text(), screen, QFont::Bold);
    QFont spaced = title->font();
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    title->setFont(spaced);
    title->setAlignment(Qt::AlignCenter);
    m_noSignalText = tvLabel({}, TVTextStyle::caption, TVPalette::secondaryText(), screen);
    m_noSignalText->setObjectName(QStringLiteral("noSignalText"));
    m_noSignalText->setAlignment(Qt::AlignCenter);
    // The TV's name is part of this text and may be long, so it wraps instead of widening the
    // page.
    m_noSignalText->setWordWrap(true);
    layout->addStretch(1);
    layout->addWidget(title);
    layout->addWidget(m_noSignalText);
    layout->addStretch(1);
    return screen;
}

QWidget *TVScreenView::makeWorkingScreen() {
    auto *screen = new QWidget(this);
    auto *layout = tvColumn(screen, 4, 12);

    auto *header = tvRow(nullptr, 0);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    m_name = tvLabel({}, TVTextStyle::headline, TVPalette::text(), screen);
    m_name->setObjectName(QStringLiteral("name"));
    // A long name is cut short here; render() puts the full name in the tooltip.
    m_name->setElided(true);
    m_statusLine = tvLabel({}, TVTextStyle::caption, TVPalette::secondaryText(), screen);
    m_statusLine->setObjectName(QStringLiteral("statusLine"));
    m_cecLine = tvLabel({}, TVTextStyle::caption2, TVPalette::secondaryText(), screen);
    m_cecLine->setObjectName(QStringLiteral("cecLine"));
    texts->addWidget(m_name);
    texts->addWidget(m_statusLine);
    texts->addWidget(m_cecLine);
    m_muteBadge = tvLabel(QStringLiteral("MUTE"), TVTextStyle::caption, TVPalette::amber(), screen, QFont::Bold);
    m_muteBadge->setObjectName(QStringLiteral("muteBadge"));
    header->addLayout(texts, 1);
    header->addWidget(m_muteBadge, 0, Qt::AlignTop);
    layout->addLayout(header);

    m_wave = new Wave(screen);
    // Only the wave has a stretch factor, so it takes the height that the header and controls
    // leave.
    layout->addWidget(m_wave, 1);

    // One container for both control rows, so that render() can disable them together. It must be
    // created before the two make calls below, which use it as their parent.
    m_controls = new QWidget(screen);
    m_controls->setObjectName(QStringLiteral("controls"));
    auto *controls = new QVBoxLayout(m_controls);
    controls->setContentsMargins(0, 0, 0, 0);
    m_sliderRow = makeSliderRow();
    m_buttonRows = makeButtonRows();
    controls->addWidget(m_sliderRow);
    controls->addWidget(m_buttonRows);
    layout->addWidget(m_controls);
    return screen;
}

QWidget *TVScreenView::makeSliderRow() {
    auto *slider = new QWidget(m_controls);
    auto *layout = tvRow(nullptr, 8);
    slider->setLayout(layout);
    m_sliderMute = muteButton(slider);
    m_bar = new TVVolumeBar(slider);
    m_bar->setChange([this](double value) { sendVolume(value); });
    m_bar->setEditingChanged([this](bool editing) { dragChanged(editing); });
    m_levelText = tvLabel({}, TVTextStyle::callout, TVPalette::text(), slider);
    m_levelText->setObjectName(QStringLiteral("levelText"));
    m_levelText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A fixed width keeps the bar's length steady while the number goes from one digit to three.
    m_levelText->setFixedWidth(26);
    layout->addWidget(m_sliderMute);
    layout->addWidget(m_bar, 1);
    layout->addWidget(m_levelText);
    // Nothing is changed on screen here: the symbol and the badge follow once the store reports
    // the new mute state.
    connect(m_sliderMute, &TVSymbolButton::clicked, this, [this] { startDetached(&m_store, &TVStore::toggleTVMute); });
    return slider;
}

QWidget *TVScreenView::makeButtonRows() {
    auto *rows = new QWidget(m_controls);
    auto *layout = new QVBoxLayout(rows);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    auto *buttons = new QWidget(rows);
    TVButtonStyle{}.apply(buttons);
    auto *line = tvRow(nullptr, 8);
    buttons->setLayout(line);
    m_buttonsMute = muteButton(buttons);
    auto *down = new TVButton({}, QStringLiteral("minus"), buttons);
    auto *up = new TVButton({}, QStringLiteral("plus"), buttons);
    // These buttons show only a symbol, so the name also serves as tooltip and accessible name.
    for (auto [button, name] : {std::pair{down, "Volume Down"}, std::pair{up, "Volume Up"}}) {
        button->setObjectName(QString::fromLatin1(name));
        button->setToolTip(QString::fromLatin1(name));
        button->setAccessibleName(QString::fromLatin1(name));
    }
    connect(down, &TVButton::clicked, this, [this] { startDetached(&m_store, &TVStore::stepTVVolume, qint64(-1)); });
    connect(up, &TVButton::clicked, this, [this] { startDetached(&m_store, &TVStore::stepTVVolume, qint64(+1)); });
    connect(m_buttonsMute, &TVSymbolButton::clicked, this, [this] { startDetached(&m_store, &TVStore::toggleTVMute); });
    m_reportedVolume = tvLabel({}, TVTextStyle::body, TVPalette::secondaryText(), buttons);
    m_reportedVolume->setObjectName(QStringLiteral("reportedVolume"));
    line->addWidget(m_buttonsMute);
    line->addWidget(down);
    line->addWidget(up);
    line->addStretch(1);
    line->addWidget(m_reportedVolume);
    m_note = tvLabel({}, TVTextStyle::caption2, TVPalette::secondaryText(), rows);
    m_note->setObjectName(QStringLiteral("volumeNote"));
    m_note->setWordWrap(true);
    layout->addWidget(buttons);
    layout->addWidget(m_note);
    return rows;
}

// The selection is tested first, so without a TV the status doesn't matter. A selected TV that is
// still being checked gets the working page, with its controls disabled by render().
TVScreenView::Screen TVScreenView::screen() const {
    if (!m_store.selected())
        return Screen::noTV;
    if (m_store.status().kind() == Kind::unreachable)
        return Screen::noSignal;
    return Screen::working;
}

double TVScreenView::waveStrength() const { return m_wave->target(); }

// The display follows every fractional value, but the store gets a volume only when the rounded
// one changes. Dragging through 41.6, 42.3 and 42.5 sends 42, nothing, then 43.
void TVScreenView::sendVolume(double value) {
    m_level = value;
    showLevel();
    const qint64 whole = std::llround(value);
    if (m_lastSentVolume == whole)
        return;
    m_lastSentVolume = whole;
    startDetached(&m_store, &TVStore::setTVVolume, whole);
}

void TVScreenView::dragChanged(bool editing) {
    m_isDragging = editing;
    // Forgetting the last volume lets the next drag send that same number again, which matters if
    // the TV's volume was changed by other means in between.
    if (!editing)
        m_lastSentVolume.reset();
}

void TVScreenView::syncLevel() {
    if (m_isDragging)
        return;
    // Without a reported volume the last level stays, so the slider doesn't drop to 0 while the TV
    // is being checked.
    if (const std::optional<qint64> volume = reportedVolume(m_store.status())) {
        m_level = double(*volume);
        showLevel();
    }
}

// The constructor renders but doesn't take the reported level, so a status that was already there
// is picked up here.
void TVScreenView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    syncLevel();
}

void TVScreenView::showLevel() {
    const TVStore::Status &status = m_store.status();
    const bool muted = isMuted(status);
    m_bar->setValue(m_level);
    m_bar->setMuted(muted);
    m_levelText->setText(wholeNumber(m_level));
    const bool keysOnly = !m_store.features().testFlag(TVFeature::absoluteVolume);
    // The order matters: mute flattens the wave whatever the level, while the bar and number keep
    // it. A TV with volume keys only and no reported volume gets a fixed 0.4, as m_level says
    // nothing about it; otherwise the level decides.
    if (muted)
        m_wave->setStrength(0);
    else if (keysOnly && !reportedVolume(status))
        m_wave->setStrength(0.4);
    else
        m_wave->setStrength(volumeFraction(m_level));
}

// Can be called at any time and as often as needed, since it derives everything from the current
// state. Hidden pages are filled too, so without a TV their name is simply empty.
void TVScreenView::render() {
    const Screen shown = screen();
    m_screens->setCurrentWidget(shown == Screen::noTV ? m_noTV : shown == Screen::noSignal ? m_noSignal : m_working);
    const TVStore::Status &status = m_store.status();
    const QString name = m_store.selected() ? m_store.selected()->tvDisplayName() : QString();
    m_noSignal->setToolTip(status.kind() == Kind::unreachable ? status.failure() : QString());
    m_noSignalText->setText(name + QStringLiteral(" is not reachable on the network"));

    m_name->setText(name);
    m_name->setToolTip(name);
    m_statusLine->setText(statusLine(status.kind()));
    const std::optional<QString> cec = cecLine(m_model.services().cecMonitor(), m_model.services().cec());
    m_cecLine->setVisible(cec.has_value());
    m_cecLine->setText(cec.value_or(QString()));
    const bool muted = isMuted(status);
    m_muteBadge->setVisible(muted);

    m_controls->setEnabled(status.kind() == Kind::reachable);
    // Exactly one of the two rows is visible, depending on whether the TV accepts an absolute
    // volume.
    const bool absolute = m_store.features().testFlag(TVFeature::absoluteVolume);
    m_sliderRow->setVisible(absolute);
    m_buttonRows->setVisible(!absolute);
    // Both mute buttons are updated, including the hidden one, so switching rows never shows an
    // old symbol.
    for (TVSymbolButton *mute : {m_sliderMute, m_buttonsMute}) {
        mute->setSymbol(muted ? QStringLiteral("speaker.slash.fill") : QStringLiteral("speaker.wave.2.fill"));
        mute->setHelp(muted ? QStringLiteral("Unmute") : QStringLiteral("Mute"));
    }
    const std::optional<qint64> reported = reportedVolume(status);
    m_reportedVolume->setText(reported ? QString::number(*reported) : QStringLiteral("–"));
    // Unknown counts as true, so the amber advice appears only when the store definitely says that
    // the device doesn't manage the volume.
    const bool notesOwnVolume = m_store.managesVolume().value_or(true);
    m_note->setText(notesOwnVolume
                        ? QStringLiteral("This TV takes volume keys only, so there's no slider.")
                        : QStringLiteral("This device doesn't control the TV's volume. Choose the TV itself in "
                                         "Settings > Change TV…"));
    m_note->setTextColor(notesOwnVolume ? TVPalette::secondaryText() : TVPalette::amber());
    // Needed here as well as in syncLevel(), because mute and features affect the bar and the wave
    // even when no new volume was reported.
    showLevel();
}

} // namespace halvorane
