#pragma once
// One row of the settings' Shortcuts tab: a global shortcut's action, its current shortcut, a
// button that records a new one from the next key pressed and one that turns it off. The row keeps
// no shortcut of its own: it reads them from the hot keys and changes them only through them.

#include "AppShell/GlobalHotKeys.h"

#include <QWidget>
#include <memory>
#include <optional>

class QAbstractButton;

namespace halvorane {

class KeyRecordingMonitor;
class TVButton;
class TVLabel;
struct VirtualKeyEvent;

// The shortcut a key-down stands for: its key code, its modifier bits and the key's name.
HotKey hotKeyFromEvent(const VirtualKeyEvent &event);

class ShortcutRecorderRow : public QWidget {
    Q_OBJECT
public:
    ShortcutRecorderRow(GlobalHotKeys::Action action, GlobalHotKeys &hotKeys, std::optional<QString> note,
                        QWidget *parent = nullptr);
    ~ShortcutRecorderRow() override;

    GlobalHotKeys::Action action() const { return m_action; }
    const std::optional<QString> &message() const { return m_message; }
    // The parent's explanation line, given anew when what it explains changes.
    void setNote(std::optional<QString> note);
    // A key monitor is installed: this row records the next key pressed.
    bool hasMonitor() const { return m_monitor != nullptr; }

    void startRecording();
    void stopRecording();
    void handleKeyDown(const VirtualKeyEvent &event);
    void turnOff();

    TVButton *shortcutButton() const { return m_shortcut; }
    QAbstractButton *turnOffButton() const { return m_turnOff; }
    // The label lines shown now: the title, the note and the message when present.
    QStringList labelTexts() const;

protected:
    void hideEvent(QHideEvent *event) override;

private:
    void render();
    void setMessage(std::optional<QString> message);

    GlobalHotKeys::Action m_action;
    GlobalHotKeys &m_hotKeys;
    std::optional<QString> m_note;
    std::optional<QString> m_message;
    std::optional<HotKey> m_shown; // the action's shortcut at the last render
    std::unique_ptr<KeyRecordingMonitor> m_monitor;
    TVLabel *m_title;
    TVLabel *m_noteLabel;
    TVLabel *m_messageLabel;
    TVButton *m_shortcut;
    QAbstractButton *m_turnOff;
};

} // namespace halvorane
