#pragma once
// The card of the settings' Remote Keys tab: which key of the keyboard gives each remote-mode
// command, a key recorded for one command at a time from the next key pressed, all keys back to
// their defaults, and the switch that keeps the screen awake in remote mode. The key map lives in
// the remote-key store, which checks, stores and keeps every change.

#include "TVKit/RemoteKeys.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

namespace halvorane {

class KeyRecordingMonitor;
class TVButton;
class TVLabel;
class TVToggleRow;
struct VirtualKeyEvent;

class RemoteKeysCard : public QWidget {
    Q_OBJECT
public:
    // The screen-awake switch's value, read and written through the settings.
    struct Binding {
        std::function<bool()> get;
        std::function<void(bool)> set;
    };

    // The commands in their columns, left to right, each top to bottom.
    static const QList<QList<RemoteCommand>> &columns();

    // `note` says why remote mode is not available now; with one, the keys and the switch are off.
    RemoteKeysCard(RemoteKeyStore &store, std::optional<QString> note, Binding keepsScreenAwake,
                   QWidget *parent = nullptr);
    ~RemoteKeysCard() override;

    const std::optional<QString> &message() const { return m_message; }
    // The settings' note, given anew when what it explains changes.
    void setNote(std::optional<QString> note);
    bool hasMonitor() const { return m_monitor != nullptr; }

    void startRecording(RemoteCommand command);
    void stopRecording();
    void handleKeyDown(const VirtualKeyEvent &event, RemoteCommand command);
    void restoreDefaults();

    TVButton *keyButton(RemoteCommand command) const { return m_keyButtons.value(command); }
    TVButton *restoreButton() const { return m_restore; }
    TVToggleRow *screenAwakeSwitch() const { return m_screenAwake; }
    QWidget *keyGrid() const { return m_grid; }
    // The restore row's label lines shown now.
    QStringList restoreLabelTexts() const;

protected:
    void hideEvent(QHideEvent *event) override;

private:
    void render();
    void setMessage(std::optional<QString> message);

    RemoteKeyStore &m_store;
    std::optional<QString> m_note;
    Binding m_keepsScreenAwake;
    std::optional<QString> m_message;
    std::unique_ptr<KeyRecordingMonitor> m_monitor;
    QMap<RemoteCommand, TVButton *> m_keyButtons;
    QWidget *m_grid;
    TVLabel *m_explanation;
    TVLabel *m_noteLabel;
    TVLabel *m_messageLabel;
    TVButton *m_restore;
    TVToggleRow *m_screenAwake;
};

} // namespace halvorane
