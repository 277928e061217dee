#pragma once
// Seconds since the user last moved, clicked, scrolled or typed.

namespace halvorane {

class IdleTime {
public:
    virtual ~IdleTime() = default;
    // Immediate; +infinity when no input source can be asked (no X display).
    virtual double idleSeconds() const = 0;

    static const IdleTime &system();
};

// The X server's own idle counter (the XScreenSaver extension), which every input device resets.
class X11IdleTime : public IdleTime {
public:
    double idleSeconds() const override;
};

} // namespace halvorane
