#pragma once
// The program in front: the one whose window has the keyboard, named as the window manager
// knows it.

#include <QString>
#include <optional>

namespace halvorane {

class FrontApplication {
public:
    virtual ~FrontApplication() = default;
    // None when no window is active or it gives no name.
    virtual std::optional<QString> identifier() const = 0;

    static const FrontApplication &system();
};

// X11: the window manager's active window (_NET_ACTIVE_WINDOW on the root window) and the class
// name of its program (WM_CLASS, "Firefox"; the instance name when the class is empty).
class X11FrontApplication : public FrontApplication {
public:
    std::optional<QString> identifier() const override;
};

} // namespace halvorane
