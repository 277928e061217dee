/*
 * Shows remote mode from one snapshot: contentOf() gathers a RemoteViewContent from the fields,
 * and render() writes it to the header, the keypad and the buttons. A change signal from the
 * state, the TV store, a typist or the power actions runs that whole path again. Clicks go the
 * other way, from a button through this view's signals to the actions. bodyOutline() gives the
 * same shape to the painting, the window mask and the hit test, so that the three agree. A drag
 * goes to the window system if it accepts it and is otherwise followed by hand through
 * m_dragOffset.
 */
#include "AppShell/Views/Remote/RemoteView.h"

#include "AppShell/BoxTypist.h"
#include "AppShell/PowerActions.h"

#include "AppShell/Views/Kit/TVLayout.h"
#include "AppShell/Views/Kit/TVTextStyle.h"
#include "AppShell/Views/Remote/RemoteButtonStyle.h"
#include "AppShell/Views/Remote/TVFittingLabel.h"
#include "Platform/Compositing.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWindow>

namespace halvorane {

namespace {

using StatusKind = TVStore::Status::Kind;

// The width between the side margins of 16 that the constructor sets: 224 - 32 = 192. The two have
// to change together.
constexpr int contentWidth = RemoteView::remoteWidth - 2 * 16;
constexpr int headerHeight = 68;
constexpr qreal topCornerRadius = 38;
constexpr qreal bottomCornerRadius = 52;
constexpr qreal bodyBorder = 3;

const QString noCECPower = QStringLiteral("This computer can't turn the TV off: it has no HDMI-CEC.");
const QString turnOffTV = QStringLiteral("Turn Off TV");
const QString typingUnavailable = QStringLiteral("Typing isn't available on this TV.");

// The header's box: the background in 12-point corners, outlined green while typing.
class HeaderBox : public QWidget {
public:
    using QWidget::QWidget;
    void setTyping(bool typing) {
        if (typing != m_typing) {
            m_typing = typing;
            update();
        }
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(TVPalette::background().resolve(this));
        painter.setPen(QPen((m_typing ? TVPalette::green() : TVPalette::controlBorder()).resolve(this), 1));
        // Half a point inwards on every side puts the 1-wide pen fully inside the widget; on the
        // bare rectangle its outer half would be clipped.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }

private:
    bool m_typing = false;
};

// The status dot: 7 points across, hidden from accessibility.
class StatusDot : public QWidget {
public:
    StatusDot() {
        setFixedSize(7, 7);
        setAccessibleName(QString());
    }
    void setColor(const TVDynamicColor &color) {
        m_color = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color.resolve(this));
        painter.drawEllipse(QRectF(rect()));
    }

private:
    TVDynamicColor m_color = TVPalette::amber();
};

TVFittingLabel *line(int pixelSize, QFont::Weight weight, const TVDynamicColor &color, TVFittingLabel::Fit fit = {}) {
    return new TVFittingLabel(QString(), tvFont(pixelSize, weight), color, fit);
}

RemoteButton *barButton(const QString &symbol, const TVDynamicColor &tint) {
    RemoteButtonStyle style;
    style.tint = tint;
    RemoteButtonLabel label;
    label.symbol = symbol;
    label.symbolSize = 14;
    label.frame = QSize(28, 26);
    return new RemoteButton(style, label);
}

} // namespace

// makeTopBar() and makeHeader() set the button and label pointers, so both have to run before the
// connections and before render(). The closing render() shows the default content, which leaves a
// view built without fields in a consistent state.
RemoteView::RemoteView(QWidget *parent) : QWidget(parent), m_keypad(new RemoteKeypad) {
    setFixedWidth(remoteWidth);
    setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = tvColumn(this, 7);
    layout->setContentsMargins(16, 10, 16, 16);
    layout->addWidget(makeTopBar());
    layout->addWidget(makeHeader());
    layout->addWidget(m_keypad);

    RemoteButtonStyle toggle;
    toggle.tint = TVPalette::green();
    toggle.border = TVPalette::green();
    RemoteButtonLabel label;
    label.symbol = QStringLiteral("keyboard");
    label.symbolSize = 16;
    label.font = tvFont(12, QFont::Medium);
    label.frame = QSize(contentWidth, 28);
    m_typing = new RemoteButton(toggle, label);
    layout->addWidget(m_typing);

    connect(m_keypad, &RemoteKeypad::pressed, this, &RemoteView::pressed);
    connect(m_keypad, &RemoteKeypad::volumePressed, this, &RemoteView::volumePressed);
    connect(m_power, &QAbstractButton::clicked, this, &RemoteView::powerOffClicked);
    connect(m_close, &QAbstractButton::clicked, this, &RemoteView::closeClicked);
    connect(m_typing, &QAbstractButton::clicked, this, &RemoteView::typingToggled);
    render(m_content);
}

// Any one of these signals reads all the fields again, so the objects they point to have to stay
// alive as long as signals can arrive. The lambdas hold their own copy of the fields, as the
// parameter ends with the constructor.
RemoteView::RemoteView(RemoteViewFields fields, QWidget *parent) : RemoteView(parent) {
    // Inside this constructor the local name hides QWidget::update(): calling it renders a new
    // snapshot, it does not just ask for a repaint.
    const auto update = [this, fields] { render(contentOf(fields)); };
    connect(fields.state, &RemoteModeState::isTypingChanged, this, update);
    connect(fields.state, &RemoteModeState::textChanged, this, update);
    connect(fields.state, &RemoteModeState::heldChanged, this, update);
    connect(fields.tvStore, &TVStore::selectedChanged, this, update);
    connect(fields.tvStore, &TVStore::statusChanged, this, update);
    for (BoxTypist *typist : std::as_const(fields.typists))
        connect(typist, &BoxTypist::statusChanged, this, update);
    connect(fields.power, &PowerActions::isBusyChanged, this, update);

    const RemoteActions actions = fields.actions;
    connect(this, &RemoteView::pressed, this, [actions](const TVRemoteKey &key) { actions.press(key); });
    connect(this, &RemoteView::volumePressed, this, [actions](MediaKey key) { actions.volume(key); });
    connect(this, &RemoteView::powerOffClicked, this, [actions] { actions.powerOff(); });
    connect(this, &RemoteView::typingToggled, this, [actions] { actions.toggleTyping(); });
    connect(this, &RemoteView::closeClicked, this, [actions] { actions.close(); });
    // Signals report later changes only, so the present state has to be fetched once here.
    update();
}

RemoteViewContent RemoteView::contentOf(const RemoteViewFields &fields) {
    RemoteViewContent content;
    content.isTyping = fields.state->isTyping();
    content.text = fields.state->text();
    content.held = fields.state->held().values();
    content.tv = fields.tvStore->selected();
    content.status = fields.tvStore->status().kind();
    content.features = fields.tvStore->features();
    // The order is kept, because headerLines() shows the first status it finds.
    for (const BoxTypist *typist : fields.typists)
        content.typistStatuses << typist->status();
    content.isPowerBusy = fields.power->isBusy();
    content.canControlPower = fields.canControlPower;
    content.keys = fields.keys;
    content.exitKey = fields.exitKey;
    content.appName = fields.appName;
    return content;
}

QWidget *RemoteView::makeTopBar() {
    auto *bar = new QWidget;
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    m_power = barButton(QStringLiteral("power"), TVPalette::red());
    m_power->setAccessibleName(turnOffTV);
    m_close = barButton(QStringLiteral("xmark"), TVPalette::text());
    m_close->setAccessibleName(QStringLiteral("Close Remote"));
    m_close->setToolTip(QStringLiteral("Close Remote"));
    // One line at full size, cut at its end when too long. Its stretch takes the space between two
    // buttons of equal width, which centres the name in the bar.
    m_appName = line(11, QFont::DemiBold, TVPalette::secondaryText(),
                     TVFittingLabel::Fit{1, 1.0, Qt::ElideRight, Qt::AlignCenter});
    m_appName->setAccessibleName(QString());
    layout->addWidget(m_power);
    layout->addWidget(m_appName, 1);
    layout->addWidget(m_close);
    return bar;
}

QWidget *RemoteView::makeHeader() {
    auto *box = new HeaderBox;
    // The fixed height keeps the panel's size the same when the header changes between its two
    // pages.
    box->setFixedHeight(headerHeight);
    m_header = box;
    m_headerPages = new QStackedWidget;
    auto *boxLayout = tvColumn(box, 0);
    boxLayout->setContentsMargins(10, 0, 10, 0);
    boxLayout->addWidget(m_headerPages, 0, Qt::AlignVCenter);

    auto *normal = new QWidget;
    auto *normalLayout = tvColumn(normal, 2);
    auto *firstRow = new QHBoxLayout;
    firstRow->setSpacing(6);
    auto *dot = new StatusDot;
    m_statusDot = dot;
    // The keys' line may take two.
    m_normalLines = {line(12, QFont::DemiBold, TVPalette::text()), line(11, QFont::Normal, TVPalette::secondaryText()),
                     line(11, QFont::Normal, TVPalette::secondaryText(), TVFittingLabel::Fit{2, 0.85})};
    firstRow->addWidget(dot, 0, Qt::AlignVCenter);
    firstRow->addWidget(m_normalLines[0], 1);
    normalLayout->addLayout(firstRow);
    normalLayout->addWidget(m_normalLines[1]);
    normalLayout->addWidget(m_normalLines[2]);

    auto *typing = new QWidget;
    auto *typingLayout = tvColumn(typing, 2);
    // The middle line drops its beginning when the typed text is too long, so that the characters
    // typed last stay in view.
    m_typingLines = {line(12, QFont::DemiBold, TVPalette::green()),
                     line(12, QFont::Normal, TVPalette::text(), TVFittingLabel::Fit{1, 1.0, Qt::ElideLeft}),
                     line(11, QFont::Normal, TVPalette::secondaryText(), TVFittingLabel::Fit{2, 0.85})};
    for (TVFittingLabel *label : std::as_const(m_typingLines))
        typingLayout->addWidget(label);

    // The order sets the page numbers render() uses: 0 for the normal lines, 1 for typing.
    m_headerPages->addWidget(normal);
    m_headerPages->addWidget(typing);
    return box;
}

// Both branches return exactly three strings, one for each label of a page; render() reads them by
// the label's index without checking the length.
QStringList RemoteView::headerLines(const RemoteViewContent &content) {
    if (content.isTyping) {
        QString status = QStringLiteral("Return: done · Esc or Tab: back");
        // The first typist with something to say replaces the key hint. With the statuses (none,
        // "Connecting") the line reads "Connecting"; with none at all the hint stays.
        for (const std::optional<QString> &typist : content.typistStatuses)
            if (typist) {
                status = *typist;
                break;
            }
        return {QStringLiteral("Typing on ") + (content.tv ? content.tv->tvDisplayName() : QStringLiteral("the TV")),
                content.text.isEmpty() ? QStringLiteral("Type the text for the TV.") : content.text, status};
    }
    // Without a chosen TV the first line is empty, while the typing page above says "the TV"
    // instead.
    return {content.tv ? content.tv->tvDisplayName() : QString(), QStringLiteral("The keyboard controls the TV"),
            // A key name as Linux desktops write it is long: the channel keys on a line of their own.
            content.exitKey ? *content.exitKey + QStringLiteral(" closes\u20280–9: channel")
                            : QStringLiteral("0–9: channel number")};
}

// Red is kept for a TV known to be unreachable; a check still running or a TV not set up shows
// amber, as does any kind that gets no return of its own.
const TVDynamicColor &RemoteView::statusDotColor(StatusKind status) {
    switch (status) {
    case StatusKind::reachable: return TVPalette::green();
    case StatusKind::unreachable: return TVPalette::red();
    case StatusKind::notConfigured:
    case StatusKind::checking: break;
    }
    return TVPalette::amber();
}

// The lack of power control is tested first, because its tooltip explains a button that stays off.
// While an action is running the button is off too, but keeps its usual tooltip.
RemoteView::ControlState RemoteView::powerButtonState(const RemoteViewContent &content) {
    if (!content.canControlPower)
        return {false, noCECPower};
    return {!content.isPowerBusy, turnOffTV};
}

RemoteView::ControlState RemoteView::typingToggleState(const RemoteViewContent &content) {
    if (!content.features.testFlag(TVFeature::text))
        return {false, typingUnavailable};
    return {true, QString()};
}

QString RemoteView::typingToggleTitle(bool isTyping) {
    return isTyping ? QStringLiteral("Done typing · Esc") : QStringLiteral("Type text · Tab");
}

// Can be called at any time and as often as needed, since it sets every changing part from the
// content and relies on nothing shown before. The content is stored as well, because
// shownHeaderLabels() picks its page from it.
void RemoteView::render(const RemoteViewContent &content) {
    m_content = content;
    m_appName->setText(content.appName);
    const ControlState power = powerButtonState(content);
    m_power->setEnabled(power.isEnabled);
    m_power->setToolTip(power.toolTip);

    const QStringList lines = headerLines(content);
    // The members have the type QWidget because HeaderBox and StatusDot are local to this source
    // file. The casts hold as long as makeHeader() is the one place that sets them.
    static_cast<HeaderBox *>(m_header)->setTyping(content.isTyping);
    m_headerPages->setCurrentIndex(content.isTyping ? 1 : 0);
    const QList<TVFittingLabel *> &shown = content.isTyping ? m_typingLines : m_normalLines;
    for (qsizetype i = 0; i < shown.size(); ++i)
        shown[i]->setText(lines[i]);
    static_cast<StatusDot *>(m_statusDot)->setColor(statusDotColor(content.status));

    m_keypad->render(RemoteKeypad::Content{content.tv, content.features, content.held, content.keys});

    const ControlState typing = typingToggleState(content);
    m_typing->setEnabled(typing.isEnabled);
    m_typing->setToolTip(typing.toolTip);
    m_typing->setLit(content.isTyping);
    m_typing->setLabelText(typingToggleTitle(content.isTyping));
    m_typing->setAccessibleName(typingToggleTitle(content.isTyping));
}

QList<TVFittingLabel *> RemoteView::shownHeaderLabels() const {
    return m_content.isTyping ? m_typingLines : m_normalLines;
}

// Runs clockwise from the end of the top left corner. Each corner is a quarter of a circle in a
// square of twice its radius, and a sweep of -90 is clockwise in Qt's angles. At a width of 224
// the top edge goes from x = 38 to 186 and the bottom edge from 172 back to 52. The rectangle has
// to be at least 104 wide and 90 high, or the corners overlap.
QPainterPath RemoteView::bodyOutline(const QRectF &rect) {
    const qreal top = topCornerRadius, bottom = bottomCornerRadius;
    QPainterPath path;
    path.moveTo(rect.left() + top, rect.top());
    path.lineTo(rect.right() - top, rect.top());
    path.arcTo(QRectF(rect.right() - 2 * top, rect.top(), 2 * top, 2 * top), 90, -90);
    path.lineTo(rect.right(), rect.bottom() - bottom);
    path.arcTo(QRectF(rect.right() - 2 * bottom, rect.bottom() - 2 * bottom, 2 * bottom, 2 * bottom), 0, -90);
    path.lineTo(rect.left() + bottom, rect.bottom());
    path.arcTo(QRectF(rect.left(), rect.bottom() - 2 * bottom, 2 * bottom, 2 * bottom), 270, -90);
    path.lineTo(rect.left(), rect.top() + top);
    path.arcTo(QRectF(rect.left(), rect.top(), 2 * top, 2 * top), 180, -90);
    path.closeSubpath();
    return path;
}

void RemoteView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(bodyOutline(QRectF(rect())), TVPalette::card().resolve(this));
    // The border lies inside the shape.
    const qreal inset = bodyBorder / 2;
    painter.setPen(QPen(TVPalette::cardBorder().resolve(this), bodyBorder));
    // With an inset of 1.5 the 3-wide pen covers the strip from 0 to 3 points inside the edge, so
    // the widget's bounds do not clip it.
    painter.drawPath(bodyOutline(QRectF(rect()).adjusted(inset, inset, -inset, -inset)));
}

void RemoteView::showEvent(QShowEvent *event) {
    // Done at each showing as well as at each resize, since the view may have been put into
    // another window since, or compositing may have started or stopped.
    shapeWindow();
    QWidget::showEvent(event);
}

void RemoteView::resizeEvent(QResizeEvent *event) {
    shapeWindow();
    QWidget::resizeEvent(event);
}

void RemoteView::shapeWindow() {
    QWidget *panel = window();
    if (Compositing::isRunning()) {
        // A mask has hard pixel edges and would spoil the smooth outline, so one set earlier is
        // removed once transparency works.
        panel->clearMask();
        return;
    }
    const QPolygon outline = bodyOutline(QRectF(rect())).toFillPolygon().toPolygon();
    // The mask belongs to the whole window and uses its coordinates, so the outline is shifted by
    // the view's place in it. Whatever the window has outside the outline is cut off too.
    panel->setMask(QRegion(outline.translated(mapTo(panel, QPoint(0, 0)))));
}

void RemoteView::mousePressEvent(QMouseEvent *event) {
    // The body is the hit area; a press on it moves the panel.
    if (event->button() != Qt::LeftButton || !bodyOutline(QRectF(rect())).contains(event->position())) {
        event->ignore();
        return;
    }
    QWindow *panel = window()->windowHandle();
    // Once the window system has taken over the move, m_dragOffset stays empty and
    // mouseMoveEvent() does nothing, so the two ways of moving do not compete.
    if (panel && panel->startSystemMove())
        return;
    // The distance from the window's corner to the pointer, kept for the whole drag. Pressed at
    // (500, 300) with the window at (450, 280) it is (50, 20); a pointer at (510, 305) then puts
    // the window at (460, 285).
    m_dragOffset = event->globalPosition().toPoint() - window()->pos();
}

void RemoteView::mouseMoveEvent(QMouseEvent *event) {
    if (m_dragOffset)
        window()->move(event->globalPosition().toPoint() - *m_dragOffset);
}

void RemoteView::mouseReleaseEvent(QMouseEvent *) { m_dragOffset.reset(); }

} // namespace halvorane
