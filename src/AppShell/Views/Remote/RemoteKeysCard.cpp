/*
 * Shows each remote command with a button for its key and records a new key when the button is
 * clicked. A click marks the command in the store and starts a monitor; the next key press ends
 * the recording and is cancelled, refused or assigned. The store holds both the key map and the
 * recording mark, and its change signals lead back to render, which derives the buttons' texts and
 * enabled states from it. The note and the message are the card's own state.
 */
#include "AppShell/Views/Remote/RemoteKeysCard.h"

#include "AppShell/Views/Kit/TVButtonStyle.h"
#include "AppShell/Views/Kit/TVCard.h"
#include "AppShell/Views/Kit/TVLabel.h"
#include "AppShell/Views/Kit/TVRowStyle.h"
#include "AppShell/Views/Kit/TVTextStyle.h"
#include "AppShell/Views/Settings/KeyNames.h"
#include "AppShell/Views/Settings/KeyRecordingMonitor.h"
#include "Platform/VirtualKeys.h"
#include "VolumeKeys/KeysLog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace halvorane {

namespace {

using C = RemoteCommand;

} // namespace

// Each inner list becomes one column of the grid, top to bottom. The list is built once, so the
// returned reference stays valid.
const QList<QList<RemoteCommand>> &RemoteKeysCard::columns() {
    static const QList<QList<RemoteCommand>> commands{
        {C::up, C::down, C::left, C::right, C::ok, C::home, C::menu},
        {C::pause, C::play, C::rewind, C::fastForward, C::info, C::guide, C::channelUp, C::channelDown},
        {C::red, C::green, C::yellow, C::blue, C::netflix, C::primeVideo, C::youTube},
    };
    return commands;
}

RemoteKeysCard::RemoteKeysCard(RemoteKeyStore &store, std::optional<QString> note, Binding keepsScreenAwake,
                               QWidget *parent)
    : QWidget(parent), m_store(store), m_note(std::move(note)), m_keepsScreenAwake(std::move(keepsScreenAwake)),
      m_grid(new QWidget),
      m_explanation(
          tvWrappingLabel(QStringLiteral("In remote mode. Tab types text, Esc goes back and 0–9 are channel numbers."),
                          TVTextStyle::callout, TVPalette::secondaryText())),
      m_noteLabel(tvWrappingLabel(m_note.value_or(QString()), TVTextStyle::callout, TVPalette::secondaryText())),
      m_messageLabel(tvWrappingLabel(QString(), TVTextStyle::callout, TVPalette::red())),
      m_restore(new TVButton(QStringLiteral("Restore Defaults"))),
      m_screenAwake(new TVToggleRow(QStringLiteral("Keep the screen awake in remote mode"),
                                    QStringLiteral("Holds off the screen saver and display sleep. When off, remote "
                                                   "mode comes back after you wake the computer."))) {
    auto *gridLayout = new QHBoxLayout(m_grid);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setSpacing(24);
    for (const QList<RemoteCommand> &commands : columns()) {
        auto *column = new QGridLayout;
        column->setHorizontalSpacing(8);
        column->setVerticalSpacing(8);
        column->setColumnStretch(0, 1);
        for (int row = 0; row < commands.size(); ++row) {
            const RemoteCommand command = commands[row];
            auto *title = new TVLabel(RemoteCommandInfo::title(command), TVPalette::text());
            auto *button = new TVButton;
            button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
            // The map lets render find each button by its command; a command listed twice would
            // leave the first button without updates.
            m_keyButtons.insert(command, button);
            connect(button, &QAbstractButton::clicked, this, [this, command] {
                // A second click on the recording button cancels it. render disables the other
                // buttons meanwhile, so a recording can't jump to another command.
                if (m_store.recording() == command)
                    stopRecording();
                else
                    startRecording(command);
            });
            column->addWidget(title, row, 0, Qt::AlignLeft | Qt::AlignVCenter);
            column->addWidget(button, row, 1);
        }
        gridLayout->addLayout(column, 1);
        // The columns have 7, 8 and 7 rows; aligning them at the top keeps their rows level
        // instead of spreading the shorter ones.
        gridLayout->setAlignment(column, Qt::AlignTop);
    }

    auto *restoreLabels = new QWidget;
    auto *labelLayout = new QVBoxLayout(restoreLabels);
    labelLayout->setContentsMargins(0, 0, 0, 0);
    labelLayout->setSpacing(2);
    labelLayout->addWidget(m_explanation);
    labelLayout->addWidget(m_noteLabel);
    labelLayout->addWidget(m_messageLabel);
    connect(m_restore, &QAbstractButton::clicked, this, &RemoteKeysCard::restoreDefaults);
    connect(m_screenAwake->toggle(), &QAbstractButton::toggled, this, [this](bool on) {
        // Writes only a real change, so a toggle that merely catches up with the stored value
        // doesn't set it again.
        if (on != m_keepsScreenAwake.get())
            m_keepsScreenAwake.set(on);
    });

    auto *content = new QWidget;
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(14);
    contentLayout->addWidget(m_grid);
    contentLayout->addWidget(new TVRow(restoreLabels, m_restore));
    contentLayout->addWidget(m_screenAwake);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new TVCard(QStringLiteral("Remote Keys"), QStringLiteral("av.remote"), content));

    connect(&m_store, &RemoteKeyStore::mapChanged, this, &RemoteKeysCard::render);
    connect(&m_store, &RemoteKeyStore::recordingChanged, this, &RemoteKeysCard::render);
    setMessage(std::nullopt);
    // The signals report later changes only, so the first state has to be drawn by hand, once all
    // widgets exist.
    render();
}

// The store is held by reference and isn't owned here; without this its recording mark could
// outlast the card.
RemoteKeysCard::~RemoteKeysCard() { stopRecording(); }

// An empty note hides the label and, through render, enables the grid and the screen toggle again.
void RemoteKeysCard::setNote(std::optional<QString> note) {
    m_note = std::move(note);
    m_noteLabel->setText(m_note.value_or(QString()));
    render();
}

void RemoteKeysCard::startRecording(RemoteCommand command) {
    // Clears the refusal of an earlier attempt so that it isn't read as a comment on this one.
    setMessage(std::nullopt);
    m_store.setRecording(command);
    // The monitor exists only while recording. Its callback keeps the command by value and hands
    // the key on with it; losing the keyboard ends the recording without a change.
    m_monitor = std::make_unique<KeyRecordingMonitor>(
        [this, command](const QKeyEvent &event) { handleKeyDown(VirtualKeyEvent::from(event), command); });
    connect(m_monitor.get(), &KeyRecordingMonitor::keyboardLost, this, &RemoteKeysCard::stopRecording);
}

// Also runs when nothing is being recorded, from hideEvent and the destructor; resetting an empty
// pointer does nothing.
void RemoteKeysCard::stopRecording() {
    m_monitor.reset();
    m_store.setRecording(std::nullopt);
}

void RemoteKeysCard::handleKeyDown(const VirtualKeyEvent &event, RemoteCommand command) {
    // Recording ends before the key is judged, so one press is taken whatever the outcome. After a
    // refusal the user has to click the button again.
    stopRecording();
    // Esc cancels silently and keeps the old key, so it can't be assigned here.
    if (event.keyCode == VirtualKey::escape)
        return;
    // Shift is left out of this test because it belongs to the key: it is kept in isShifted and
    // shown in the label.
    if (event.has(ModifierMask::command | ModifierMask::control | ModifierMask::option)) {
        setMessage(QStringLiteral("Super, Ctrl and Alt can't be used here."));
        return;
    }
    const RemoteKeyPress press = RemoteKeyPress::from(event);
    const QString label = VirtualKeys::shortcutText(press.isShifted ? ModifierMask::shift : 0, keyDisplayName(event));
    // A refused key arrives as an exception, which skips the log entry and shows the label
    // followed by the reason. Other exception types pass through.
    try {
        m_store.assign(press, label, command);
        keysLog().info(QStringLiteral("Remote key changed: ") + RemoteCommandInfo::rawValue(command) +
                       QStringLiteral(" → ") + label);
    } catch (const TypedError<RemoteKeyError> &refusal) {
        setMessage(label + QStringLiteral(": ") + refusal.message());
    }
}

void RemoteKeysCard::restoreDefaults() {
    setMessage(std::nullopt);
    m_store.reset();
    keysLog().info(QStringLiteral("Remote keys restored to defaults"));
}

// Without this the monitor would go on waiting for a key for a card nobody can see.
void RemoteKeysCard::hideEvent(QHideEvent *event) {
    stopRecording();
    QWidget::hideEvent(event);
}

void RemoteKeysCard::setMessage(std::optional<QString> message) {
    m_message = std::move(message);
    m_messageLabel->setText(m_message.value_or(QString()));
    // Hiding the label when there is no message keeps an empty line out of the layout.
    m_messageLabel->setVisible(m_message.has_value());
}

// Reads the stored optionals and not the labels' visibility, so the result is the same when the
// card isn't on screen. The order is that of the labels.
QStringList RemoteKeysCard::restoreLabelTexts() const {
    QStringList texts{m_explanation->text()};
    if (m_note)
        texts << *m_note;
    if (m_message)
        texts << *m_message;
    return texts;
}

void RemoteKeysCard::render() {
    const std::optional<RemoteCommand> &recording = m_store.recording();
    for (auto it = m_keyButtons.cbegin(); it != m_keyButtons.cend(); ++it) {
        const QString label = m_store.map().label(it.key());
        // An empty recording equals no command, so all buttons then show their key and are
        // enabled.
        it.value()->setText(recording == it.key() ? QStringLiteral("Press…") : label);
        it.value()->setEnabled(!recording || recording == it.key());
        // The accessible name keeps the current key even while the button reads "Press…".
        it.value()->setAccessibleName(RemoteCommandInfo::title(it.key()) + QStringLiteral(": ") + label);
    }
    m_grid->setEnabled(!m_note);
    m_noteLabel->setVisible(m_note.has_value());
    // Needs at least one custom key to restore, and waits until a running recording is over.
    m_restore->setEnabled(!recording && !m_store.map().custom.isEmpty());
    m_screenAwake->setEnabled(!m_note);
    // setChecked would emit toggled and run the handler that writes the setting; the blocker holds
    // that back until render returns.
    const QSignalBlocker quiet(m_screenAwake->toggle());
    m_screenAwake->toggle()->setChecked(m_keepsScreenAwake.get());
}

} // namespace halvorane
