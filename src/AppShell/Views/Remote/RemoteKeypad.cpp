/*
 * Builds the keypad once and afterwards only updates it. A static table describes the keys; the
 * section builders look rows up by name, create the buttons and register them through connectKey,
 * and register the hint labels through makeHint. render walks those two lists to set light,
 * availability, tooltips and hint texts from one Content value. Clicks travel the other way, as
 * the pressed and volumePressed signals. Names tie table, buttons and hints together, so a renamed
 * key must be changed in each place that spells it.
 */
#include "AppShell/Views/Remote/RemoteKeypad.h"

#include "AppShell/Views/Kit/SystemSymbol.h"
#include "AppShell/Views/Kit/TVLabel.h"
#include "AppShell/Views/Kit/TVLayout.h"
#include "AppShell/Views/Kit/TVPalette.h"
#include "AppShell/Views/Kit/TVTextStyle.h"
#include "AppShell/Views/Remote/RemoteButtonStyle.h"
#include "AppShell/Views/Remote/TVFittingLabel.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace halvorane {

namespace {

using Plain = TVRemoteKey::Plain;

constexpr int hintHeight = 13;
constexpr int dPadSide = 136;
const QString fixedBackHint = QStringLiteral("Esc");
const QString appsUnavailable = QStringLiteral("Opening apps isn't available on this TV.");

// The symbol is empty for keys that show a text or a colour swatch instead.
RemoteKeyInfo info(const char *name, const char *symbol, TVRemoteKey key, std::optional<RemoteCommand> hint) {
    return RemoteKeyInfo{QString::fromUtf8(name), QString::fromUtf8(symbol), std::move(key), hint};
}

// Matches the exact name. A name without a row runs into Q_UNREACHABLE, which is undefined
// behaviour and not a checked failure, so callers must pass names from the table. The reference
// points into the static list and stays valid after the call.
const RemoteKeyInfo &keyNamed(const QString &name) {
    for (const RemoteKeyInfo &key : RemoteKeypadKeys::all())
        if (key.name == name)
            return key;
    Q_UNREACHABLE();
}

// Returns copies in the order asked for, which becomes the order of the buttons in a row.
QList<RemoteKeyInfo> named(std::initializer_list<const char *> names) {
    QList<RemoteKeyInfo> keys;
    for (const char *name : names)
        keys << keyNamed(QString::fromUtf8(name));
    return keys;
}

// The standard capsule of a key.
RemoteButtonStyle keyStyle() { return RemoteButtonStyle{}; }

// A rocker's unframed half.
RemoteButtonStyle rockerStyle() {
    RemoteButtonStyle style;
    // Without a frame a half is transparent at rest, so the capsule painted behind both halves
    // shows through; when lit it paints its own green capsule over it.
    style.isFramed = false;
    return style;
}

// Text and hint stay empty, so the button paints the symbol alone, at the label's default size of
// 16 unless the caller changes it.
RemoteButtonLabel symbolLabel(const QString &symbol, QSize frame) {
    RemoteButtonLabel label;
    label.symbol = symbol;
    label.frame = frame;
    label.font = tvFont(TVTextStyle::body);
    return label;
}

// The capsule behind a rocker's two halves: 44 wide, 3 points above and below.
class RockerBody : public QWidget {
public:
    // Only the width is fixed. The height comes from the contents: two halves of 28, a mark of 22
    // and margins of 3 and 3 need at least 84.
    explicit RockerBody(QWidget *parent = nullptr) : QWidget(parent) { setFixedWidth(44); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A default style serves only for its capsule outline, so the body has the same shape as
        // the framed buttons; at 44 wide the radius is 22.
        const RemoteButtonStyle capsule;
        painter.fillPath(capsule.outline(QRectF(rect())), TVPalette::controlFill().resolve(this));
        painter.setPen(QPen(TVPalette::controlBorder().resolve(this), 1));
        painter.drawPath(capsule.outline(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5)));
    }
};

// The circle of the D-pad.
class DPadCircle : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(TVPalette::controlFill().resolve(this));
        painter.setPen(QPen(TVPalette::controlBorder().resolve(this), 1));
        // One call fills and strokes the circle; the half-point inset keeps the border from being
        // clipped at the widget's edge.
        painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
};

// The middle of a rocker: a symbol or a word, hidden from accessibility.
class RockerMark : public QWidget {
public:
    // Callers give either a symbol or a text and leave the other empty; if both were set, only the
    // symbol would be drawn.
    RockerMark(QString symbol, QString text) : m_symbol(std::move(symbol)), m_text(std::move(text)) {
        setFixedSize(44, 22);
        setAccessibleName(QString());
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor colour = TVPalette::text().resolve(this);
        if (!m_symbol.isEmpty()) {
            const QRectF square(0, 0, 11, 11);
            // Moves the 11-point square so that the centres coincide: in the 44 by 22 widget it
            // shifts by 16.5 across and 5.5 down.
            SystemSymbol::paint(painter, m_symbol, square.translated(QRectF(rect()).center() - square.center()),
                                colour);
            return;
        }
        painter.setFont(tvFont(11, QFont::DemiBold));
        painter.setPen(colour);
        painter.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_symbol;
    QString m_text;
};

} // namespace

namespace RemoteKeypadKeys {

const QList<RemoteKeyInfo> &all() {
    // Built on the first call and kept, so references into it can be held. Back and the two
    // channel keys have no hint command; render must treat their hints by name, since it
    // dereferences the command of the others. The last three rows hold app values, by which render
    // tells them from the plain keys.
    static const QList<RemoteKeyInfo> keys{
        info("Up", "chevron.up", Plain::up, RemoteCommand::up),
        info("Down", "chevron.down", Plain::down, RemoteCommand::down),
        info("Left", "chevron.left", Plain::left, RemoteCommand::left),
        info("Right", "chevron.right", Plain::right, RemoteCommand::right),
        info("OK", "", Plain::ok, RemoteCommand::ok),
        info("Back", "arrow.uturn.backward", Plain::back, std::nullopt),
        info("Home", "house", Plain::home, RemoteCommand::home),
        info("Menu", "line.3.horizontal", Plain::menu, RemoteCommand::menu),
        info("Info", "info.circle", Plain::info, RemoteCommand::info),
        info("Guide", "list.bullet.rectangle", Plain::guide, RemoteCommand::guide),
        info("Channel Up", "chevron.up", Plain::channelUp, std::nullopt),
        info("Channel Down", "chevron.down", Plain::channelDown, std::nullopt),
        info("Rewind", "backward.fill", Plain::rewind, RemoteCommand::rewind),
        info("Pause", "pause.fill", Plain::pause, RemoteCommand::pause),
        info("Play", "play.fill", Plain::play, RemoteCommand::play),
        info("Fast Forward", "forward.fill", Plain::fastForward, RemoteCommand::fastForward),
        info("Red", "", Plain::red, RemoteCommand::red),
        info("Green", "", Plain::green, RemoteCommand::green),
        info("Yellow", "", Plain::yellow, RemoteCommand::yellow),
        info("Blue", "", Plain::blue, RemoteCommand::blue),
        info("Netflix", "", TVRemoteKey::app(TVApp::netflix), RemoteCommand::netflix),
        info("Prime", "", TVRemoteKey::app(TVApp::primeVideo), RemoteCommand::primeVideo),
        info("YouTube", "", TVRemoteKey::app(TVApp::youTube), RemoteCommand::youTube),
    };
    return keys;
}

bool isOffered(const std::optional<TVIdentity> &tv, const TVRemoteKey &key) { return tv && tv->offersKey(key); }

bool isLit(const QList<TVRemoteKey> &held, const TVRemoteKey &key) { return held.contains(key); }

QString tooltip(const QString &name, bool isOffered) {
    // For an unavailable key the name opens the sentence: "Guide isn't available on this TV."
    return isOffered ? name : name + QStringLiteral(" isn't available on this TV.");
}

} // namespace RemoteKeypadKeys

RemoteColourKey::RemoteColourKey(const TVDynamicColor &color, QWidget *parent)
    : QAbstractButton(parent), m_color(color) {
    setFocusPolicy(Qt::NoFocus);
    // The fixed size is the 38 by 15 of sizeHint, which includes the margin around the swatch.
    setFixedSize(sizeHint());
}

void RemoteColourKey::setLit(bool lit) {
    if (lit == m_isLit)
        return;
    m_isLit = lit;
    update();
}

void RemoteColourKey::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Disabled comes before pressed, so the two opacities never combine. The attribute is set only
    // when the key itself is disabled, not when a parent is.
    if (testAttribute(Qt::WA_ForceDisabled))
        painter.setOpacity(0.35);
    else if (isDown())
        painter.setOpacity(0.7);
    const RemoteButtonStyle capsule;
    // The swatch is 32 by 9 inside the 38 by 15 button. The margin still takes clicks, because the
    // hit area is left at QAbstractButton's full rectangle.
    const QRectF swatch = QRectF(rect()).adjusted(3, 3, -3, -3);
    painter.fillPath(capsule.outline(swatch), m_color.resolve(this));
    if (m_isLit) {
        painter.setPen(QPen(TVPalette::text().resolve(this), 2));
        // The pen is 2 wide, so an inset of 1 keeps the outline inside the swatch and its outer
        // size unchanged while lit.
        painter.drawPath(capsule.outline(swatch.adjusted(1, 1, -1, -1)));
    }
}

// Each builder also fills m_keys or m_hints as it goes, and appRowWidget sets m_appRow. The
// constructor must therefore run all of them before render, which uses m_appRow without a null
// check. The hints stay blank until the first render.
RemoteKeypad::RemoteKeypad(QWidget *parent) : QWidget(parent) {
    setFixedWidth(keypadWidth);
    auto *sections = tvColumn(this, 7);
    sections->addWidget(dPad(), 0, Qt::AlignHCenter);
    sections->addWidget(keyRow(named({"Back", "Home", "Menu"})));
    sections->addWidget(rockerRow());
    // Their default keys are Shift and a key name: the modifier above the key.
    sections->addWidget(keyRow(named({"Rewind", "Pause", "Play", "Fast Forward"}), 2));
    sections->addWidget(colourRow());
    sections->addWidget(appRowWidget());
}

// Puts a button under render's control and routes its clicks to pressed. The slot holds its own
// copy of the key, so it doesn't depend on the caller's info. Pass hintInside only for a
// RemoteButton whose key has a hint command: render casts the button and dereferences the command
// without testing either.
void RemoteKeypad::connectKey(QAbstractButton *button, const RemoteKeyInfo &info, bool hintInside) {
    button->setAccessibleName(info.name);
    connect(button, &QAbstractButton::clicked, this, [this, key = info.key] { emit pressed(key); });
    m_keys.append(Key{info, button, hintInside});
}

// Creates an empty label and files it under the name by which render chooses its text. That name
// must be "volume", "channel", "Back" or a table key with a hint command.
TVFittingLabel *RemoteKeypad::makeHint(const QString &name, int lines) {
    auto *hint = new TVFittingLabel(QString(), tvFont(11), TVPalette::secondaryText(),
                                    TVFittingLabel::Fit{lines, 0.6, Qt::ElideRight, Qt::AlignCenter});
    // The height is reserved for the full number of lines, 26 for two, so a longer or shorter key
    // name doesn't move the rows below.
    hint->setFixedHeight(hintHeight * lines);
    m_hints.append({name, hint});
    return hint;
}

QWidget *RemoteKeypad::standardItem(const RemoteKeyInfo &info, int hintLines) {
    // The item starts without a parent; it is owned once the caller adds it to a row or column.
    auto *item = new QWidget;
    auto *layout = tvColumn(item, 1);
    auto *button = new RemoteButton(keyStyle(), symbolLabel(info.symbol, QSize(38, 28)));
    connectKey(button, info);
    layout->addWidget(button, 0, Qt::AlignHCenter);
    layout->addWidget(makeHint(info.name, hintLines));
    return item;
}

QWidget *RemoteKeypad::keyRow(const QList<RemoteKeyInfo> &keys, int hintLines) {
    auto *widget = new QWidget;
    auto *layout = tvRow(widget, 0);
    for (const RemoteKeyInfo &key : keys)
        layout->addWidget(standardItem(key, hintLines), 1);
    return widget;
}

// The circle has no layout: the buttons are its children and are moved to computed places, so a
// change of any size here means redoing the offsets.
QWidget *RemoteKeypad::dPad() {
    auto *pad = new DPadCircle;
    pad->setFixedSize(dPadSide, dPadSide);
    const auto arrow = [this, pad](const char *name, QPoint where) {
        const RemoteKeyInfo &key = keyNamed(QString::fromUtf8(name));
        RemoteButtonStyle style;
        style.shape = RemoteButtonStyle::Shape::roundedRectangle;
        style.cornerRadius = 12;
        style.isFramed = false;
        RemoteButtonLabel label = symbolLabel(key.symbol, QSize(36, 34));
        label.symbolSize = 14;
        label.hintSpacing = 0;
        auto *button = new RemoteButton(style, label, pad);
        button->move(where + QPoint(3, 3)); // 3 points of padding on every side
        connectKey(button, key, true);
    };
    // With 3 points of padding a 36 by 34 arrow takes a cell of 42 by 40. Centred in 136, the
    // cells start at 47 across and 48 down; the right one starts at 94 and the lower one at 96.
    const int across = (dPadSide - 42) / 2, down = (dPadSide - 40) / 2;
    arrow("Up", {across, 0});
    arrow("Down", {across, dPadSide - 40});
    arrow("Left", {0, down});
    arrow("Right", {dPadSide - 42, down});

    RemoteButtonStyle circle;
    circle.shape = RemoteButtonStyle::Shape::circle;
    circle.fill = TVPalette::card();
    circle.border = TVPalette::green();
    RemoteButtonLabel ok;
    ok.text = QStringLiteral("OK");
    ok.font = tvFont(14, QFont::DemiBold);
    ok.hintSpacing = 1;
    ok.frame = QSize(58, 58);
    auto *okButton = new RemoteButton(circle, ok, pad);
    // Centring puts OK at 39 to 97 both ways. The left arrow ends at 39 and the right one begins
    // at 97, so they touch without overlapping; a larger OK would cover them.
    okButton->move((dPadSide - 58) / 2, (dPadSide - 58) / 2);
    connectKey(okButton, keyNamed(QStringLiteral("OK")), true);
    return pad;
}

QWidget *RemoteKeypad::rockerRow() {
    auto *widget = new QWidget;
    auto *layout = tvRow(widget, 0);
    // Stacks the two halves around the mark inside the capsule and puts one shared hint below.
    // hintName is a lookup key for render and the hint accessor, not the text shown.
    const auto rocker = [this](RemoteButton *upper, RockerMark *mark, RemoteButton *lower, const QString &hintName) {
        auto *item = new QWidget;
        auto *itemLayout = tvColumn(item, 1);
        auto *body = new RockerBody;
        auto *stack = tvColumn(body, 0);
        stack->setContentsMargins(0, 3, 0, 3);
        stack->addWidget(upper, 0, Qt::AlignHCenter);
        stack->addWidget(mark, 0, Qt::AlignHCenter);
        stack->addWidget(lower, 0, Qt::AlignHCenter);
        itemLayout->addWidget(body, 0, Qt::AlignHCenter);
        itemLayout->addWidget(makeHint(hintName));
        itemLayout->addStretch(1);
        return item;
    };

    m_volumeUp = new RemoteButton(rockerStyle(), symbolLabel(QStringLiteral("plus"), QSize(40, 28)));
    m_volumeDown = new RemoteButton(rockerStyle(), symbolLabel(QStringLiteral("minus"), QSize(40, 28)));
    // The volume halves bypass connectKey because they emit a MediaKey and not a remote key. They
    // are thus missing from m_keys: render neither lights nor disables them, and their names and
    // tooltips are set here for good.
    for (auto [button, name, key] : {std::tuple{m_volumeUp, "Volume Up", MediaKey::volumeUp},
                                     std::tuple{m_volumeDown, "Volume Down", MediaKey::volumeDown}}) {
        button->setAccessibleName(QString::fromUtf8(name));
        button->setToolTip(QString::fromUtf8(name));
        // The init-capture copies this round's key, so each button emits its own.
        connect(button, &QAbstractButton::clicked, this, [this, key = key] { emit volumePressed(key); });
    }
    layout->addWidget(rocker(m_volumeUp, new RockerMark(QStringLiteral("speaker.wave.2.fill"), {}), m_volumeDown,
                             QStringLiteral("volume")),
                      1, Qt::AlignTop);

    // Info and Guide stand one above the other to fill the space between the two rockers.
    auto *middle = new QWidget;
    auto *middleLayout = tvColumn(middle, 4);
    middleLayout->addWidget(standardItem(keyNamed(QStringLiteral("Info"))));
    middleLayout->addWidget(standardItem(keyNamed(QStringLiteral("Guide"))));
    layout->addWidget(middle, 1, Qt::AlignTop);

    const RemoteKeyInfo &up = keyNamed(QStringLiteral("Channel Up")),
                        &downKey = keyNamed(QStringLiteral("Channel Down"));
    auto *channelUp = new RemoteButton(rockerStyle(), symbolLabel(up.symbol, QSize(40, 28)));
    auto *channelDown = new RemoteButton(rockerStyle(), symbolLabel(downKey.symbol, QSize(40, 28)));
    // Both channel keys are registered as ordinary keys, so they light and follow the TV's
    // availability, though they share one hint.
    connectKey(channelUp, up);
    connectKey(channelDown, downKey);
    layout->addWidget(
        rocker(channelUp, new RockerMark({}, QStringLiteral("CH")), channelDown, QStringLiteral("channel")), 1,
        Qt::AlignTop);
    return widget;
}

QWidget *RemoteKeypad::colourRow() {
    auto *widget = new QWidget;
    auto *layout = tvRow(widget, 0);
    // The list carries pointers to the palette's colours; each button then keeps its own copy.
    for (auto [name, color] : {std::pair{"Red", &TVPalette::red()}, std::pair{"Green", &TVPalette::green()},
                               std::pair{"Yellow", &TVPalette::amber()}, std::pair{"Blue", &TVPalette::blue()}}) {
        const RemoteKeyInfo &key = keyNamed(QString::fromUtf8(name));
        auto *item = new QWidget;
        auto *itemLayout = tvColumn(item, 0);
        auto *button = new RemoteColourKey(*color);
        connectKey(button, key);
        itemLayout->addWidget(button, 0, Qt::AlignHCenter);
        itemLayout->addWidget(makeHint(key.name));
        layout->addWidget(item, 1);
    }
    return widget;
}

QWidget *RemoteKeypad::appRowWidget() {
    // Kept in a member because render enables, explains and fades the app keys through this one
    // widget.
    m_appRow = new QWidget;
    auto *layout = tvRow(m_appRow, 0);
    for (const char *name : {"Netflix", "Prime", "YouTube"}) {
        const RemoteKeyInfo &key = keyNamed(QString::fromUtf8(name));
        auto *item = new QWidget;
        auto *itemLayout = tvColumn(item, 1);
        RemoteButtonLabel label;
        label.text = key.name;
        label.font = tvFont(11, QFont::Medium);
        label.frame = QSize(58, 25);
        auto *button = new RemoteButton(keyStyle(), label);
        connectKey(button, key);
        itemLayout->addWidget(button, 0, Qt::AlignHCenter);
        itemLayout->addWidget(makeHint(key.name));
        layout->addWidget(item, 1);
    }
    // The effect fades buttons and hints together. Disabling the row doesn't mark its buttons as
    // disabled on their own account, so they don't add their own 0.35 dimming. The row owns the
    // effect.
    m_appRow->setGraphicsEffect(new QGraphicsOpacityEffect(m_appRow));
    return m_appRow;
}

// Applies the whole state each time, with no comparison to the previous one, so it can be called
// after any change in any order.
void RemoteKeypad::render(const Content &content) {
    for (const Key &key : std::as_const(m_keys)) {
        // The two button classes have no common base with setLit, hence the casts.
        if (auto *button = qobject_cast<RemoteButton *>(key.button))
            button->setLit(RemoteKeypadKeys::isLit(content.held, key.info.key));
        else if (auto *colour = qobject_cast<RemoteColourKey *>(key.button))
            colour->setLit(RemoteKeypadKeys::isLit(content.held, key.info.key));
        // App keys still light up above, but stop here: disabling them singly as well would dim
        // them twice, to 0.35 × 0.35, or about 0.12.
        if (key.info.key.appValue())
            continue; // the app row is enabled as a whole
        const bool offered = RemoteKeypadKeys::isOffered(content.tv, key.info.key);
        // Disabling the key itself is what makes its paint code draw it at 0.35.
        key.button->setEnabled(offered);
        key.button->setToolTip(RemoteKeypadKeys::tooltip(key.info.name, offered));
    }
    const bool apps = content.features.testFlag(TVFeature::apps);
    m_appRow->setEnabled(apps);
    m_appRow->setToolTip(apps ? QString() : appsUnavailable);
    // The cast relies on appRowWidget having installed this very effect; another kind of effect
    // there would break it.
    static_cast<QGraphicsOpacityEffect *>(m_appRow->graphicsEffect())->setOpacity(apps ? 1.0 : 0.35);

    for (const auto &[name, hint] : std::as_const(m_hints)) {
        // The three special names must be handled before the last branch. "volume" and "channel"
        // aren't in the table, so keyNamed would fail, and "Back" has no command to dereference.
        // The channel hint joins two labels with a space: "A" and "B" would read "A B".
        if (name == QLatin1String("volume"))
            hint->setText(QStringLiteral("volume keys"));
        else if (name == QLatin1String("channel"))
            hint->setText(content.keys.label(RemoteCommand::channelUp) + u' ' +
                          content.keys.label(RemoteCommand::channelDown));
        else if (name == QLatin1String("Back"))
            hint->setText(fixedBackHint);
        else
            hint->setText(content.keys.label(*keyNamed(name).hint));
    }
    // The arrows and OK carry their hints inside.
    for (const Key &key : std::as_const(m_keys))
        if (key.hintInside)
            static_cast<RemoteButton *>(key.button)->setHint(content.keys.label(*key.info.hint));
}

// Null for an unknown name, which includes "Volume Up" and "Volume Down": those are reached
// through their own accessors.
QAbstractButton *RemoteKeypad::key(const QString &name) const {
    for (const Key &key : m_keys)
        if (key.info.name == name)
            return key.button;
    return nullptr;
}

// The arrows and OK have no label of their own here, so hint("Up") is null; their text is in the
// button's label.
TVFittingLabel *RemoteKeypad::hint(const QString &name) const {
    for (const auto &[hintName, hint] : m_hints)
        if (hintName == name)
            return hint;
    return nullptr;
}

} // namespace halvorane
