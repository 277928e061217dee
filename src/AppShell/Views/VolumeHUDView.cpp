/*
 * Shows a symbol beside a message, a volume bar with its level, or a busy indicator. content()
 * turns a state into what to show without touching any widget, setState() goes on only if that
 * differs from what is shown, and render() puts it into the child widgets and picks the page.
 * paintEvent() draws the bezel and the screen behind them. Colours are resolved while rendering,
 * so a palette change has to render again.
 */
#include "AppShell/Views/VolumeHUDView.h"

#include "AppShell/Views/SystemSymbol.h"
#include "AppShell/Views/TVPalette.h"
#include "AppShell/Views/TVVolumeBar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QStackedLayout>

namespace halvorane {

namespace {

const QString warningSymbol = QStringLiteral("exclamationmark.triangle.fill");

// The platform's text styles as multiples of the body font.
QFont textStyle(const QWidget *widget, qreal scale, bool bold = false) {
    QFont font = widget->font();
    // Works on the point size, so the result follows the font the widget has at the time of the
    // call.
    font.setPointSizeF(font.pointSizeF() * scale);
    font.setBold(bold);
    return font;
}
constexpr qreal title3 = 1.15;
constexpr qreal callout = 0.92;

void setTextColor(QLabel *label, const TVDynamicColor &color) {
    // palette() gives a read-only reference, so a copy is changed and set back.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color.resolve(label));
    label->setPalette(palette);
}

VolumeHUDView::Content messageContent(QString symbol, bool amber, QString message) {
    VolumeHUDView::Content content;
    content.symbol = std::move(symbol);
    content.symbolIsAmber = amber;
    content.kind = VolumeHUDView::Content::Kind::message;
    content.message = std::move(message);
    return content;
}

} // namespace

VolumeHUDView::Content VolumeHUDView::content(const State &state) {
    using Kind = State::Kind;
    // A refusal comes before the kind, so it shows even while the TV is reachable.
    if (state.isRefused)
        return messageContent(warningSymbol, true, QStringLiteral("The TV refused"));
    switch (state.kind) {
    case Kind::unreachable: return messageContent(warningSymbol, true, QStringLiteral("TV not reachable"));
    case Kind::reachable: {
        const bool muted = state.muted == true;
        const QString symbol = muted ? QStringLiteral("speaker.slash.fill") : QStringLiteral("speaker.wave.2.fill");
        // Without a volume there is no value for a bar, so a message takes its place.
        if (!state.volume)
            return messageContent(symbol, false, muted ? QStringLiteral("Muted") : QStringLiteral("Sent to the TV"));
        Content content;
        content.symbol = symbol;
        content.kind = Content::Kind::bar;
        // The bar keeps the volume while muted: 12 gives a bar at 12 with the text "12", or "MUTE"
        // when muted.
        content.barValue = double(*state.volume);
        content.barMuted = muted;
        content.levelText = muted ? QStringLiteral("MUTE") : QString::number(*state.volume);
        return content;
    }
    case Kind::notConfigured:
    case Kind::checking: break;
    }
    // Not configured and checking look alike: the plain speaker and the kind a new Content starts
    // with.
    Content content;
    content.symbol = QStringLiteral("speaker.fill");
    return content;
}

VolumeHUDView::VolumeHUDView(QWidget *parent)
    : QWidget(parent), m_symbol(new QLabel(this)), m_message(new QLabel(this)), m_barRow(new QWidget(this)),
      m_bar(new TVVolumeBar(m_barRow)), m_level(new QLabel(m_barRow)), m_progress(new QProgressBar(this)) {
    m_symbol->setFixedWidth(32);
    m_symbol->setAlignment(Qt::AlignCenter);
    m_message->setFont(textStyle(this, title3));
    m_message->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_level->setFixedWidth(46);
    m_level->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto *barLayout = new QHBoxLayout(m_barRow);
    barLayout->setContentsMargins(0, 0, 0, 0);
    barLayout->setSpacing(10);
    barLayout->addWidget(m_bar, 1);
    barLayout->addWidget(m_level);
    // A small busy indicator at the leading edge.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedSize(48, 8);
    // A stacked layout gives a page its whole area. The holder takes that area and lets the
    // indicator keep its own size at the left.
    auto *progressHolder = new QWidget(this);
    auto *progressLayout = new QHBoxLayout(progressHolder);
    progressLayout->setContentsMargins(0, 0, 0, 0);
    progressLayout->addWidget(m_progress, 0, Qt::AlignLeft | Qt::AlignVCenter);

    auto *detail = new QWidget(this);
    m_stack = new QStackedLayout(detail);
    // The order of these calls fixes the page numbers 0, 1 and 2 that render() selects.
    m_stack->addWidget(m_message);
    m_stack->addWidget(m_barRow);
    m_stack->addWidget(progressHolder);

    // 9 points of bezel, then 14 points beside the row inside the screen.
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(9 + 14, 9, 9 + 14, 9);
    row->setSpacing(10);
    row->addWidget(m_symbol);
    // The detail area takes the width left over: 340 less 46 for the margins, 32 for the symbol
    // and 10 for the spacing is 252.
    row->addWidget(detail, 1);
    setFixedSize(340, 72);
    // setState() skips content equal to m_content, so the initial content must be put into the
    // widgets here.
    render();
}

void VolumeHUDView::setState(const State &state) {
    const Content next = content(state);
    // Saves redrawing the symbol for state changes that alter nothing visible.
    if (next == m_content)
        return;
    m_content = next;
    render();
}

void VolumeHUDView::render() {
    // The pixmap has its colour and pixel density fixed in it, so it is made anew on each call.
    m_symbol->setPixmap(SystemSymbol::pixmap(
        m_content.symbol, 26, (m_content.symbolIsAmber ? TVPalette::amber() : TVPalette::text()).resolve(this),
        devicePixelRatioF()));
    setTextColor(m_message, TVPalette::text());
    switch (m_content.kind) {
    case Content::Kind::message:
        m_message->setText(m_content.message);
        m_stack->setCurrentIndex(0);
        break;
    case Content::Kind::bar: {
        m_bar->setValue(m_content.barValue);
        m_bar->setMuted(m_content.barMuted);
        // Font and colour are set in both cases, because the label is reused and would otherwise
        // keep the look of the earlier state.
        m_level->setText(m_content.levelText);
        // The desktop's sans fonts draw digits of one width by default.
        m_level->setFont(m_content.barMuted ? textStyle(this, callout, true) : textStyle(this, title3));
        setTextColor(m_level, m_content.barMuted ? TVPalette::amber() : TVPalette::text());
        m_stack->setCurrentIndex(1);
        break;
    }
    case Content::Kind::progress: m_stack->setCurrentIndex(2); break;
    }
    update();
}

void VolumeHUDView::paintEvent(QPaintEvent *) {
    // The bezel (card colour, its border inside the radius-16 edge) around the screen (background
    // colour, radius 7) that holds the row.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF bezel = rect();
    painter.setBrush(TVPalette::card().resolve(this));
    painter.drawRoundedRect(bezel, 16, 16);
    // The pen is 3 wide and centred on its path, so an inset of 1.5 and a radius of 16 - 1.5 =
    // 14.5 bring its outer side onto the bezel's edge.
    painter.setPen(QPen(TVPalette::cardBorder().resolve(this), 3));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(bezel.adjusted(1.5, 1.5, -1.5, -1.5), 14.5, 14.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(TVPalette::background().resolve(this));
    // The inset of 9 matches the bezel part of the row's margins, so the two must change together.
    painter.drawRoundedRect(bezel.adjusted(9, 9, -9, -9), 7, 7);
}

// Rendering sets palettes on the labels and not on this widget, so it does not lead back here.
void VolumeHUDView::changeEvent(QEvent *event) {
    if (event->type() == QEvent::DynamicPropertyChange || event->type() == QEvent::PaletteChange ||
        event->type() == QEvent::ApplicationPaletteChange)
        render();
    QWidget::changeEvent(event);
}

} // namespace halvorane
