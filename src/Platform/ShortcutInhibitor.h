#pragma once
// Keeps the desktop's own shortcuts from taking keys while a window has the keyboard, so that they
// reach the window (Wayland's keyboard-shortcuts-inhibit, on the window's surface and the seat).
// KDE and sway grant it at once; GNOME asks the user first, and the window gets the shortcuts only
// once the user allows it. X11 has no such request. Released when the object goes. Main thread.

#include <QObject>
#include <memory>

class QWindow;
struct zwp_keyboard_shortcuts_inhibit_manager_v1;
struct zwp_keyboard_shortcuts_inhibitor_v1;

namespace halvorane {

class ShortcutInhibitor : public QObject {
    Q_OBJECT
public:
    // The inhibitor of a shown window; none without a Wayland compositor that offers it, or while
    // the window has no surface.
    static std::unique_ptr<ShortcutInhibitor> inhibit(QWindow *window);
    ~ShortcutInhibitor() override;

    // Whether the compositor has said that the desktop's shortcuts go to the window now.
    bool isActive() const { return m_isActive; }

signals:
    void activeChanged(bool active);

private:
    struct Listener;

    explicit ShortcutInhibitor(zwp_keyboard_shortcuts_inhibitor_v1 *inhibitor);
    void setActive(bool active);

    zwp_keyboard_shortcuts_inhibitor_v1 *m_inhibitor;
    bool m_isActive = false;
};

} // namespace halvorane
