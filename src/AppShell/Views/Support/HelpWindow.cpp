/*
 * Shows the help topics as cards that fold open and closed, and remembers the window's frame
 * between uses. The controller loads the topics and hands them to the view, which builds a card
 * for each and holds the title of the open one as the single record of what is open. A click
 * changes that title, and showOpenTopic() then brings the cards into line with it. Block texts
 * stay empty until their card first opens; they are rendered just before opening and again when
 * shortcuts change while it is open.
 */
#include "AppShell/Views/Support/HelpWindow.h"

#include "AppShell/Views/Kit/WindowPresentation.h"

#include "AppShell/Views/Kit/SystemSymbol.h"
#include "AppShell/Views/Kit/TVCard.h"
#include "AppShell/Views/Kit/TVPalette.h"
#include "AppShell/Views/Kit/TVRoundedPanel.h"
#include "AppShell/Views/Kit/TVScrollBar.h"
#include "AppShell/Views/Kit/TVTextStyle.h"
#include "CoreKit/LogChannel.h"
#include "Platform/UserDefaults.h"
#include "Platform/Workspace.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace halvorane {

namespace {

// sizeHint() and paintEvent() both lay out the header row from these values. If one used other
// sums than the other, titles would be cut short or leave a gap.
constexpr int headerPadding = 14;
constexpr int headerSpacing = 10;
constexpr int dotSize = 9;
constexpr int chevronSize = 14;
constexpr std::chrono::milliseconds turnDuration{180};

} // namespace

HelpTextLabel::HelpTextLabel(QWidget *parent) : TVSelectableLabel({}, TVPalette::text(), parent) {
    setTextFormat(Qt::RichText);
    setWordWrap(true);
    setFont(tvFont(TVTextStyle::body));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    connect(this, &QLabel::linkActivated, this, [](const QString &link) { Workspace::shared().openURL(QUrl(link)); });
}

void HelpTextLabel::setRuns(const QList<InlineMarkdown::Run> &runs) {
    // Skips unchanged runs, since setting the text again would lose the user's selection. The
    // check for empty text lets a first call through even with an empty list, which equals the
    // initial m_runs.
    if (runs == m_runs && !text().isEmpty())
        return;
    m_runs = runs;
    setText(InlineMarkdown::toHtml(runs));
}

HelpTopicHeader::HelpTopicHeader(const QString &title, QWidget *parent) : QAbstractButton(parent) {
    setText(title);
    setFont(tvFont(TVTextStyle::body, QFont::DemiBold));
    setAccessibleName(title);
    setAccessibleDescription(QStringLiteral("Closed"));
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_turn.setDuration(int(turnDuration.count()));
    m_turn.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_angle = value.toReal();
        update();
    });
}

void HelpTopicHeader::setOpen(bool open) {
    // showOpenTopic() calls this on cards whose state has not changed too; without this return
    // their turn would start again.
    if (open == m_isOpen)
        return;
    m_isOpen = open;
    setAccessibleDescription(open ? QStringLiteral("Open") : QStringLiteral("Closed"));
    m_turn.stop();
    // Starts from the angle now shown, so a click during a turn reverses smoothly: closing at 120
    // degrees runs from 120 to 0, not from 180.
    m_turn.setStartValue(m_angle);
    m_turn.setEndValue(open ? 180.0 : 0.0);
    m_turn.start();
}

// For a title 100 wide and 20 high: 9 + 10 + 100 + 10 + 14 = 143, plus 28 of padding gives 171;
// the height is 20 + 28 = 48.
QSize HelpTopicHeader::sizeHint() const {
    const QFontMetrics metrics(font());
    const int width = dotSize + headerSpacing + metrics.horizontalAdvance(text()) + headerSpacing + chevronSize;
    return {width + 2 * headerPadding, qMax(metrics.height(), chevronSize) + 2 * headerPadding};
}

void HelpTopicHeader::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF content = QRectF(rect()).adjusted(headerPadding, headerPadding, -headerPadding, -headerPadding);
    const qreal middle = content.center().y();
    painter.setPen(Qt::NoPen);
    painter.setBrush((m_isOpen ? TVPalette::green() : TVPalette::track()).resolve(this));
    painter.drawEllipse(QRectF(content.left(), middle - dotSize / 2.0, dotSize, dotSize));

    const QRectF chevron(content.right() - chevronSize, middle - chevronSize / 2.0, chevronSize, chevronSize);
    const qreal titleLeft = content.left() + dotSize + headerSpacing;
    // The title gets what the dot and chevron leave. In a header 300 wide the content runs from 14
    // to 286, the chevron starts at 272 and the title at 33, so it has 272 - 10 - 33 = 229 before
    // it is elided.
    const QRectF title(titleLeft, content.top(), chevron.left() - headerSpacing - titleLeft, content.height());
    painter.setFont(font());
    painter.setPen(TVPalette::text().resolve(this));
    painter.drawText(title, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(text(), Qt::ElideRight, int(title.width())));

    // Moving the origin to the chevron's centre makes it turn about its own middle; the rectangle
    // passed on is therefore centred on zero. This comes last because the changed transform would
    // displace the dot and title.
    painter.translate(chevron.center());
    painter.rotate(m_angle);
    SystemSymbol::paint(painter, QStringLiteral("chevron.down"), chevron.translated(-chevron.center()),
                        TVPalette::secondaryText().resolve(this));
}

// Builds a row for each block but leaves its label empty; render() fills it in. The body starts
// hidden, matching the header's closed state.
HelpTopicCard::HelpTopicCard(const HelpTopic &topic, QWidget *parent)
    : QWidget(parent), m_topic(topic), m_header(new HelpTopicHeader(topic.title, this)), m_body(new QWidget(this)) {
    // The inset panel behind an open topic's blocks.
    auto *panel = new TVRoundedPanel(TVPalette::background(), 9, m_body);
    auto *rows = new QVBoxLayout(panel);
    rows->setContentsMargins(12, 12, 12, 12);
    rows->setSpacing(9);
    for (const HelpBlock &block : topic.blocks) {
        auto *label = new HelpTextLabel;
        // Appended before the branch on kind, so that m_labels[i] belongs to m_topic.blocks[i];
        // render() relies on these matching indexes.
        m_labels.append(label);
        if (block.kind == HelpBlock::Kind::paragraph) {
            rows->addWidget(label);
            continue;
        }
        auto *bullet = new QHBoxLayout;
        bullet->setSpacing(8);
        auto *mark = new TVLabel(QStringLiteral("•"), TVPalette::green());
        mark->setFont(label->font());
        // Aligned to the top, the mark stays beside the first line when the text wraps.
        bullet->addWidget(mark, 0, Qt::AlignTop);
        bullet->addWidget(label, 1);
        rows->addLayout(bullet);
    }
    auto *bodyFrame = new QVBoxLayout(m_body);
    bodyFrame->setContentsMargins(9, 0, 9, 9);
    bodyFrame->addWidget(panel);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_header);
    layout->addWidget(m_body);
    m_body->hide();
    applyCardBackground(this, false);
}

// Changes the header, body and background together so they cannot disagree. It does not render the
// texts, so the caller must call render() before opening.
void HelpTopicCard::setOpen(bool open) {
    m_header->setOpen(open);
    m_body->setVisible(open);
    applyCardBackground(this, open);
}

void HelpTopicCard::render(const HelpDocument::ShortcutText &shortcut) {
    for (qsizetype i = 0; i < m_labels.size(); ++i)
        m_labels[i]->setRuns(HelpDocument::renderInline(m_topic.blocks[i].text, shortcut));
}

HelpView::HelpView(QList<HelpTopic> topics, HelpDocument::ShortcutText shortcut, QWidget *parent)
    : QScrollArea(parent), m_shortcut(std::move(shortcut)) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::NoFocus);
    viewport()->setAutoFillBackground(false);
    // The scroll area takes ownership of the bar and deletes the one it replaces.
    setVerticalScrollBar(new TVScrollBar(Qt::Vertical));
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(10);
    if (topics.isEmpty()) {
        layout->addWidget(new TVLabel(QStringLiteral("Help could not be loaded."), TVPalette::secondaryText()), 0,
                          Qt::AlignHCenter);
    }
    for (const HelpTopic &topic : topics) {
        auto *card = new HelpTopicCard(topic);
        connect(card->header(), &QAbstractButton::clicked, this, [this, card] { toggleTopic(card->topic()); });
        m_cards.append(card);
        layout->addWidget(card);
    }
    layout->addStretch(1);
    setWidget(column);
    // Must follow setWidget(), which turns the widget's background filling on.
    column->setAutoFillBackground(false); // the window's background shows through
    // The first topic starts open; with no topics, m_openTopic stays empty and the message above
    // stands alone.
    if (!topics.isEmpty())
        m_openTopic = topics.first().title;
    showOpenTopic();
}

// The title is the key here, so topics with the same title would open and close together.
void HelpView::toggleTopic(const HelpTopic &topic) {
    if (m_openTopic == topic.title)
        m_openTopic.reset();
    else
        m_openTopic = topic.title;
    showOpenTopic();
}

void HelpView::shortcutsChanged() {
    for (HelpTopicCard *card : std::as_const(m_cards))
        if (card->isOpen())
            card->render(m_shortcut);
}

void HelpView::showOpenTopic() {
    for (HelpTopicCard *card : std::as_const(m_cards)) {
        // With no open topic the comparison is false for any title, so all cards close.
        const bool open = card->topic().title == m_openTopic;
        if (open)
            card->render(m_shortcut);
        card->setOpen(open);
    }
}

// The window is made without a parent, and the view becomes its child. An empty topic list is
// logged but does not stop construction; the view then shows its own message.
HelpWindowController::HelpWindowController(const QString &appName, const QString &paneName,
                                           HelpDocument::ShortcutText shortcut, const QString &bundleFolder,
                                           UserDefaults &defaults, QObject *parent)
    : QObject(parent), m_defaults(defaults), m_window(new QWidget) {
    const QList<HelpTopic> topics = HelpDocument::load(appName, paneName, bundleFolder);
    if (topics.isEmpty())
        LogChannel::ui().error(QStringLiteral("Help: could not load"));
    m_view = new HelpView(topics, std::move(shortcut), m_window);
    auto *layout = new QVBoxLayout(m_window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);

    m_window->setWindowTitle(appName + QStringLiteral(" Help"));
    m_window->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                             Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    m_window->resize(contentSize);
    m_window->setMinimumSize(minimumContentSize);
    applyTVWindowStyle(m_window);
    const QRect saved = m_defaults.value(QLatin1String(frameAutosaveName)).toRect();
    // With nothing saved the rectangle is invalid and the default size stays. A saved size below
    // the minimum is enlarged per side: 300 × 400 becomes 420 × 400, at the same top left corner.
    if (saved.isValid())
        m_window->setGeometry(QRect(saved.topLeft(), saved.size().expandedTo(minimumContentSize)));
    // Installed after the frame is restored, so the sizing above is not written back to the
    // defaults.
    m_window->installEventFilter(this);
}

// Delegates first, so m_view exists when the signal is connected. `hotKeys` must outlive the view,
// whose shortcut function keeps a reference to it.
HelpWindowController::HelpWindowController(const QString &appName, const QString &paneName, GlobalHotKeys &hotKeys,
                                           const QString &bundleFolder, UserDefaults &defaults, QObject *parent)
    : HelpWindowController(appName, paneName, HelpDocument::shortcutsOf(hotKeys), bundleFolder, defaults, parent) {
    connect(&hotKeys, &GlobalHotKeys::hotKeysChanged, m_view, &HelpView::shortcutsChanged);
}

// Nothing else owns the parentless window; deleting it also deletes the view.
HelpWindowController::~HelpWindowController() { delete m_window; }

void HelpWindowController::show() { presentWindow(m_window); }

bool HelpWindowController::eventFilter(QObject *watched, QEvent *event) {
    // The frame is saved whenever the user changes it.
    if (watched == m_window && m_window->isVisible() &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        m_defaults.setValue(QLatin1String(frameAutosaveName), m_window->geometry());
    // The event is only observed; passing it on lets the window still handle its own moves and
    // resizes.
    return QObject::eventFilter(watched, event);
}

} // namespace halvorane
