/*
 * Runs one shortcut row as a view over a GlobalHotKeys object, which holds both the shortcuts and
 * the action being recorded. Starting a recording marks the action there and installs a key
 * monitor; the next key-down reaches handleKeyDown, which ends the recording and hands the new
 * shortcut over with setHotKey. A refusal arrives as a HotKeyFailure and becomes the row's
 * message. The object's two change signals lead back to render, so rows that share it follow each
 * other's recordings.
 */
#include "AppShell/Views/Settings/ShortcutRecorder.h"

#include "AppShell/Views/Kit/SystemSymbol.h"
#include "AppShell/Views/Kit/TVButtonStyle.h"
#include "AppShell/Views/Kit/TVLabel.h"
#include "AppShell/Views/Kit/TVRowStyle.h"
#include "AppShell/Views/Kit/TVTextStyle.h"
#include "AppShell/Views/Settings/KeyNames.h"
#include "AppShell/Views/Settings/KeyRecordingMonitor.h"
#include "Platform/VirtualKeys.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace halvorane {

namespace {

// The desktop's own red, for failure messages.
constexpr TVDynamicColor systemRed(0xFF453A, 0xFF3B30);
const QString turnOffHelp = QStringLiteral("Turn off this shortcut");

// The borderless turn-off button: the symbol alone, in the secondary text colour, 18 points wide.
class TurnOffButton : public QAbstractButton {
public:
    TurnOffButton() {
        setFocusPolicy(Qt::NoFocus);
        setFixedSize(18, 18);
        setToolTip(turnOffHelp);
    }
    // When false, the button paints nothing but keeps its place in the layout, so the shortcut
    // button beside it doesn't shift.
    bool isShown = true;

protected:
    void paintEvent(QPaintEvent *) override {
        if (!isShown)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(!isEnabled() ? 0.35 : isDown() ? 0.7 : 1.0);
        SystemSymbol::paint(painter, QStringLiteral("xmark.circle.fill"), QRectF(rect()).adjusted(2, 2, -2, -2),
                            TVPalette::secondaryText().resolve(this));
    }
};

} // namespace

HotKey hotKeyFromEvent(const VirtualKeyEvent &event) {
    // The mask drops any modifier bit outside ModifierMask::all, so such bits can't make two
    // presses of the same shortcut compare as different.
    return HotKey{event.keyCode, event.modifiers & ModifierMask::all, keyDisplayName(event)};
}

// The note label reads `m_note`, as `note` has been moved from by then; this needs `m_note`
// declared before `m_noteLabel` in the class.
ShortcutRecorderRow::ShortcutRecorderRow(GlobalHotKeys::Action action, GlobalHotKeys &hotKeys,
                                         std::optional<QString> note, QWidget *parent)
    : QWidget(parent), m_action(action), m_hotKeys(hotKeys), m_note(std::move(note)),
      m_title(new TVLabel(GlobalHotKeys::title(action), TVPalette::text())),
      m_noteLabel(new TVLabel(m_note.value_or(QString()), TVPalette::secondaryText())),
      m_messageLabel(new TVLabel(QString(), systemRed)), m_shortcut(new TVButton), m_turnOff(new TurnOffButton) {
    m_noteLabel->setFont(tvFont(TVTextStyle::callout));
    for (TVLabel *label : {m_title, m_noteLabel, m_messageLabel})
        label->setWordWrap(true);
    auto *labels = new QWidget;
    auto *labelLayout = new QVBoxLayout(labels);
    labelLayout->setContentsMargins(0, 0, 0, 0);
    labelLayout->setSpacing(2);
    labelLayout->addWidget(m_title);
    labelLayout->addWidget(m_noteLabel);
    labelLayout->addWidget(m_messageLabel);

    auto *controls = new QWidget;
    auto *controlLayout = new QHBoxLayout(controls);
    controlLayout->setContentsMargins(0, 0, 0, 0);
    controlLayout->setSpacing(4);
    controlLayout->addWidget(m_shortcut, 0, Qt::AlignVCenter);
    controlLayout->addWidget(m_turnOff, 0, Qt::AlignVCenter);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new TVRow(labels, controls));

    // A second click while this row records cancels the recording and leaves the shortcut as it
    // was.
    connect(m_shortcut, &QAbstractButton::clicked, this, [this] {
        if (m_hotKeys.recording() == m_action)
            stopRecording();
        else
            startRecording();
    });
    connect(m_turnOff, &QAbstractButton::clicked, this, &ShortcutRecorderRow::turnOff);
    connect(&m_hotKeys, &GlobalHotKeys::hotKeysChanged, this, [this] {
        // A change of this action's shortcut, from here or elsewhere, clears the message.
        const std::optional<HotKey> now =
            m_hotKeys.hotKeys().contains(m_action) ? std::optional(m_hotKeys.hotKeys().value(m_action)) : std::nullopt;
        // Compare before render(), which overwrites `m_shown`. When another action's shortcut
        // changes, `now` still equals `m_shown` and this row's failure message stays.
        if (now != m_shown)
            setMessage(std::nullopt);
        render();
    });
    connect(&m_hotKeys, &GlobalHotKeys::recordingChanged, this, &ShortcutRecorderRow::render);
    // Runs last, when the labels already have a parent widget, and hides the note and message
    // lines that have no text.
    render();
}

ShortcutRecorderRow::~ShortcutRecorderRow() { stopRecording(); }

void ShortcutRecorderRow::setNote(std::optional<QString> note) {
    m_note = std::move(note);
    m_noteLabel->setText(m_note.value_or(QString()));
    m_noteLabel->setVisible(m_note.has_value());
}

// The old message goes first, so a failure from an earlier try isn't shown beside the new
// recording.
void ShortcutRecorderRow::startRecording() {
    setMessage(std::nullopt);
    m_hotKeys.startRecording(m_action);
    m_monitor = std::make_unique<KeyRecordingMonitor>(
        [this](const QKeyEvent &event) { handleKeyDown(VirtualKeyEvent::from(event)); });
    connect(m_monitor.get(), &KeyRecordingMonitor::keyboardLost, this, &ShortcutRecorderRow::stopRecording);
}

void ShortcutRecorderRow::stopRecording() {
    m_monitor.reset();
    // Another row may be the one recording. This row's hiding or destruction calls here too, and
    // must not end that recording.
    if (m_hotKeys.recording() == m_action)
        m_hotKeys.endRecording();
}

void ShortcutRecorderRow::handleKeyDown(const VirtualKeyEvent &event) {
    // The recording ends before the key is looked at, so one key-down is all a recording takes,
    // whether it is accepted, refused or Escape.
    stopRecording();
    // Only the key code is checked, so Escape cancels with modifiers held as well and can't be
    // recorded as a shortcut.
    if (event.keyCode == VirtualKey::escape)
        return;
    const HotKey hotKey = hotKeyFromEvent(event);
    try {
        m_hotKeys.setHotKey(hotKey, m_action);
        setMessage(std::nullopt);
    } catch (const HotKeyFailure &failure) {
        // The refused shortcut is named because the button goes back to showing the one still in
        // force.
        setMessage(GlobalHotKeys::keyDisplayString(hotKey) + QStringLiteral(": ") + failure.message());
    }
}

void ShortcutRecorderRow::turnOff() {
    try {
        m_hotKeys.setHotKey(std::nullopt, m_action);
        setMessage(std::nullopt);
    } catch (const HotKeyFailure &failure) {
        setMessage(failure.message());
    }
}

// A row that is hidden, itself or with a parent, would otherwise keep waiting for a key the user
// no longer sees asked for.
void ShortcutRecorderRow::hideEvent(QHideEvent *event) {
    stopRecording();
    QWidget::hideEvent(event);
}

void ShortcutRecorderRow::setMessage(std::optional<QString> message) {
    m_message = std::move(message);
    m_messageLabel->setText(m_message.value_or(QString()));
    m_messageLabel->setVisible(m_message.has_value());
}

// Goes by the stored note and message, not by the labels' visibility, so the result is right even
// while the window is hidden.
QStringList ShortcutRecorderRow::labelTexts() const {
    QStringList texts{m_title->text()};
    if (m_note)
        texts << *m_note;
    if (m_message)
        texts << *m_message;
    return texts;
}

void ShortcutRecorderRow::render() {
    const std::optional<GlobalHotKeys::Action> &recording = m_hotKeys.recording();
    // At most one of the two is true; with no recording both are false.
    const bool here = recording == m_action, elsewhere = recording && !here;
    m_shown =
        m_hotKeys.hotKeys().contains(m_action) ? std::optional(m_hotKeys.hotKeys().value(m_action)) : std::nullopt;
    m_shortcut->setText(here ? QStringLiteral("Type Shortcut…")
                             : m_hotKeys.displayString(m_action).value_or(QStringLiteral("Record Shortcut")));
    // While another row records, this button is disabled, so a click can't start a second
    // recording.
    m_shortcut->setEnabled(!elsewhere);
    // The cast holds because the constructor gives `m_turnOff` a TurnOffButton and nothing
    // reassigns it.
    auto *turnOff = static_cast<TurnOffButton *>(m_turnOff);
    turnOff->isShown = m_shown.has_value();
    turnOff->setEnabled(!recording && m_shown);
    turnOff->setAccessibleName(m_shown ? turnOffHelp : QString());
    // `isShown` is a plain field, so changing it schedules no repaint by itself.
    turnOff->update();
    m_noteLabel->setVisible(m_note.has_value());
    m_messageLabel->setVisible(m_message.has_value());
}

} // namespace halvorane
