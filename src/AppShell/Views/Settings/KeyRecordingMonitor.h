#pragma once
// The key monitor of a recorder (a shortcut or a remote-mode key): while it lives, every key press
// that reaches a window of the program goes to its handler and no further, and shortcut overrides
// are taken too, so no shortcut of the program fires. A modifier key alone is no key press here. It reports when a
// window of the program loses the keyboard, which ends a recording.

#include <QObject>
#include <QPointer>
#include <functional>

class QKeyEvent;
class QWindow;

namespace halvorane {

class KeyRecordingMonitor : public QObject {
    Q_OBJECT
public:
    explicit KeyRecordingMonitor(std::function<void(const QKeyEvent &)> onKeyDown, QObject *parent = nullptr);
    ~KeyRecordingMonitor() override;

signals:
    // A window of the program that had the keyboard lost it.
    void keyboardLost();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<void(const QKeyEvent &)> m_onKeyDown;
    QPointer<QWindow> m_keyWindow;
};

} // namespace halvorane
