/*
 * Draws the volume indicator's little TV screen and decides what it says. A state goes through
 * `content`, which reduces it to a symbol plus one of three details: a message, a volume bar or a
 * busy indicator. `setState` keeps that result and has `render` copy it into child widgets that
 * live as long as the view, so a change only swaps texts, colours and the visible stack page.
 * `paintEvent` draws just the bezel and screen behind them, whatever the content is.
 */
#include "AppShell/Views/Indicator/VolumeHUDView.h"

#include "AppShell/Views/Kit/SystemSymbol.h"
#include "AppShell/Views/Kit/TVBusyIndicator.h"
#include "AppShell/Views/Kit/TVLabel.h"
#include "AppShell/Views/Kit/TVPalette.h"
#include "AppShell/Views/Kit/TVRoundedPanel.h"
#include "AppShell/Views/Kit/TVTextStyle.h"
#include "AppShell/Views/Kit/TVVolumeBar.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QStackedLayout>

namespace halvorane {

namespace {

const QString warningSymbol = QStringLiteral("exclamationmark.triangle.fill");
constexpr int symbolWidth = 32;
constexpr int symbolSize = 22; // a symbol in the title 2 text style
constexpr qreal bezelRadius = 16;

// The bar fields keep their defaults, so two messages compare equal exactly when symbol, tint and
// text match.
VolumeHUDView::Content messageContent(QString symbol, bool amber, QString message) {
    VolumeHUDView::Content content;
    content.symbol = std::move(symbol);
    content.symbolIsAmber = amber;
    content.kind = VolumeHUDView::Content::Kind::message;
    content.message = std::move(message);
    return content;
}

} // namespace

// The order of the tests sets the priority: a refusal hides everything else, even a known volume.
// A reachable TV at volume 20 gives a bar at 20 reading "20"; if it is muted the bar stays at 20
// but reads "MUTE".
VolumeHUDView::Content VolumeHUDView::content(const State &state) {
    using Kind = State::Kind;
    if (state.isRefused)
        return messageContent(warningSymbol, true, QStringLiteral("The TV refused"));
    switch (state.kind) {
    case Kind::unreachable: return messageContent(warningSymbol, true, QStringLiteral("TV not reachable"));
    case Kind::reachable: {
        // An unknown mute state compares unequal to true, so it counts as not muted.
        const bool muted = state.muted == true;
        const QString symbol = muted ? QStringLiteral("speaker.slash.fill") : QStringLiteral("speaker.wave.2.fill");
        // Without a known level there is nothing to draw a bar from, so a short text stands in for
        // it.
        if (!state.volume)
            return messageContent(symbol, false, muted ? QStringLiteral("Muted") : QStringLiteral("Sent to the TV"));
        Content content;
        content.symbol = symbol;
        content.kind = Content::Kind::bar;
        content.barValue = double(*state.volume);
        content.barMuted = muted;
        content.levelText = muted ? QStringLiteral("MUTE") : QString::number(*state.volume);
        return content;
    }
    case Kind::notConfigured:
    case Kind::checking: break;
    }
    // The kind is left at its default, `progress`, which is what brings up the busy indicator.
    Content content;
    content.symbol = QStringLiteral("speaker.fill");
    return content;
}

// The initialisers rely on the order of the members in the class: `m_barRow` is declared before
// the bar and the level because it is their parent.
VolumeHUDView::VolumeHUDView(QWidget *parent)
    : QWidget(parent), m_symbol(new TVSymbolLabel(QString(), symbolSize, TVPalette::text(), this)),
      m_message(new TVLabel(QString(), TVPalette::text(), this)), m_barRow(new QWidget(this)),
      m_bar(new TVVolumeBar(m_barRow)), m_level(new TVLabel(QString(), TVPalette::text(), m_barRow)),
      m_progress(new TVBusyIndicator(this)) {
    m_symbol->setFixedWidth(symbolWidth);
    m_message->setFont(tvFont(TVTextStyle::title3));
    m_message->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A fixed width keeps the bar the same length whether the text is "7", "100" or "MUTE".
    m_level->setFixedWidth(46);
    m_level->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto *barLayout = new QHBoxLayout(m_barRow);
    barLayout->setContentsMargins(0, 0, 0, 0);
    barLayout->setSpacing(10);
    barLayout->addWidget(m_bar, 1);
    barLayout->addWidget(m_level);
    // The small busy indicator at the leading edge.
    auto *progressHolder = new QWidget(this);
    auto *progressLayout = new QHBoxLayout(progressHolder);
    progressLayout->setContentsMargins(0, 0, 0, 0);
    progressLayout->addWidget(m_progress, 0, Qt::AlignLeft | Qt::AlignVCenter);

    auto *detail = new QWidget(this);
    m_stack = new QStackedLayout(detail);
    // The order of these three calls fixes the page numbers that `render` selects: 0 message, 1
    // bar, 2 progress.
    m_stack->addWidget(m_message);
    m_stack->addWidget(m_barRow);
    m_stack->addWidget(progressHolder);

    // 9 points of bezel, then 14 points beside the row inside the screen.
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(9 + 14, 9, 9 + 14, 9);
    row->setSpacing(10);
    row->addWidget(m_symbol);
    // The detail takes what is left of the row: 340 - 2 × 23 - 32 - 10 = 252.
    row->addWidget(detail, 1);
    setFixedSize(340, 72);
    // Shows the default content, a busy indicator with no symbol, until the first `setState`.
    render();
}

void VolumeHUDView::setState(const State &state) {
    const Content next = content(state);
    // Different states can give the same content, for example `checking` and `notConfigured`; the
    // widgets are then left alone.
    if (next == m_content)
        return;
    m_content = next;
    render();
}

void VolumeHUDView::render() {
    // Colours are named here and resolved as each label paints.
    m_symbol->setSymbol(m_content.symbol, m_content.symbolIsAmber ? TVPalette::amber() : TVPalette::text());
    switch (m_content.kind) {
    case Content::Kind::message:
        m_message->setText(m_content.message);
        m_stack->setCurrentIndex(0);
        break;
    case Content::Kind::bar: {
        m_bar->setValue(m_content.barValue);
        m_bar->setMuted(m_content.barMuted);
        m_level->setText(m_content.levelText);
        // The desktop's sans fonts draw digits of one width by default.
        m_level->setFont(m_content.barMuted ? tvFont(TVTextStyle::callout, QFont::Bold) : tvFont(TVTextStyle::title3));
        m_level->setTextColor(m_content.barMuted ? TVPalette::amber() : TVPalette::text());
        m_stack->setCurrentIndex(1);
        break;
    }
    case Content::Kind::progress: m_stack->setCurrentIndex(2); break;
    }
    update();
}

// Uses the same radius as `paintEvent`, so a window cut to this outline follows the painted edge.
QPainterPath VolumeHUDView::bezelOutline(const QRectF &rect) {
    QPainterPath outline;
    outline.addRoundedRect(rect, bezelRadius, bezelRadius);
    return outline;
}

void VolumeHUDView::paintEvent(QPaintEvent *) {
    // The bezel (card colour, its border inside the radius-16 edge) around the screen (background
    // colour, radius 7) that holds the row.
    QPainter painter(this);
    const QRectF bezel = rect();
    paintRoundedPanel(painter, bezel, bezelRadius, TVPalette::card().resolve(this),
                      TVPanelBorder{TVPalette::cardBorder().resolve(this), 3});
    // The inset of 9 equals the row's outer margin, and 16 - 9 = 7 keeps the inner corners
    // concentric with the bezel's.
    paintRoundedPanel(painter, bezel.adjusted(9, 9, -9, -9), 7, TVPalette::background().resolve(this));
}

} // namespace halvorane
