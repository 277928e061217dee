#pragma once
// The program in front: the one whose window has the keyboard, named as the window manager
// knows it.

#include <QJsonObject>
#include <QString>
#include <optional>

namespace halvorane {

class FrontApplication {
public:
    virtual ~FrontApplication() = default;
    // None when no window is active or it gives no name.
    virtual std::optional<QString> identifier() const = 0;
    // Whether this desktop tells programs which one is in front at all.
    virtual bool isKnown() const { return true; }

    static const FrontApplication &system();
};

// X11: the window manager's active window (_NET_ACTIVE_WINDOW on the root window) and the class
// name of its program (WM_CLASS, "Firefox"; the instance name when the class is empty).
class X11FrontApplication : public FrontApplication {
public:
    std::optional<QString> identifier() const override;
};

// sway: the focused window of its tree (get_tree over its IPC), named by its Wayland app_id, or
// under XWayland by its window class (the instance name when the class is empty).
class SwayFrontApplication : public FrontApplication {
public:
    std::optional<QString> identifier() const override;
    // The name of the focused window in a get_tree reply; none when no window has the focus.
    static std::optional<QString> focusedName(const QJsonObject &tree);
};

// A Wayland desktop that tells no program which window has the keyboard (GNOME, KDE).
class UnknownFrontApplication : public FrontApplication {
public:
    std::optional<QString> identifier() const override { return std::nullopt; }
    bool isKnown() const override { return false; }
};

} // namespace halvorane
