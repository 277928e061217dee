#pragma once
// The computer's displays: reconfiguration notices with the change-summary flags below, and the
// display power state (DPMS) that decides whether display sleep and wake can work at all, with the
// user's own power-saving setting (DPMS enabled or disabled). On Wayland the compositor does
// display power itself, through `switchPower`.

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QString>
#include <optional>

namespace halvorane {

// Change-summary flags of a display reconfiguration.
namespace DisplayChange {
constexpr quint32 begin = 0x1;
constexpr quint32 moved = 0x2;
constexpr quint32 setMain = 0x4;
constexpr quint32 setMode = 0x8;
constexpr quint32 add = 0x10;
constexpr quint32 remove = 0x20;
constexpr quint32 enabled = 0x100;
constexpr quint32 disabled = 0x200;
constexpr quint32 mirror = 0x400;
constexpr quint32 unMirror = 0x800;
constexpr quint32 desktopShapeChanged = 0x1000;
} // namespace DisplayChange

class Displays : public QObject {
    Q_OBJECT
public:
    // noCompositorSupport: a Wayland desktop that offers programs no display power control.
    enum class PowerControl { available, noExtension, noDisplay, noCompositorSupport };

    using QObject::QObject;

    // Whether the display server can put its displays to sleep (the DPMS extension).
    virtual PowerControl powerControl() const = 0;
    // Whether the displays are asleep now (DPMS standby, suspend or off); absent when unknown.
    virtual std::optional<bool> areAsleep() const = 0;
    // Whether power saving (DPMS) is enabled, so that the idle time-outs blank the displays; absent
    // when unknown.
    virtual std::optional<bool> isPowerSavingEnabled() const = 0;
    // Disables power saving (which also turns the displays on); answers whether it could.
    virtual bool disablePowerSaving() = 0;
    // Starts the reconfiguration notices; answers 0, or an error code when they cannot be had.
    virtual int watchReconfiguration() = 0;
    // Puts the displays to sleep (`on` false) or wakes them where the display server does it itself
    // (a Wayland compositor), answering as a display tool's result text would ("exit=0", "exit=1
    // stderr=<why>") within a time-out; absent where the "xset" tool does it.
    virtual std::optional<QFuture<QString>> switchPower(bool on);

    // The displays of this session; never null.
    static Displays &system();

signals:
    // One display changed: its identifier and the change-summary flags.
    void reconfigured(quint32 display, quint32 flags);
};

// RandR output changes and the DPMS extension of the X server.
class X11Displays : public Displays {
    Q_OBJECT
public:
    explicit X11Displays(QObject *parent = nullptr);
    ~X11Displays() override;

    PowerControl powerControl() const override;
    std::optional<bool> areAsleep() const override;
    std::optional<bool> isPowerSavingEnabled() const override;
    bool disablePowerSaving() override;
    int watchReconfiguration() override;

    // One output as RandR describes it, for telling what changed.
    struct Output {
        bool active = false; // connected and driving a picture (has a CRTC)
        unsigned long mode = 0;
        int x = 0;
        int y = 0;
        bool primary = false;
    };
    // The change-summary flags between two descriptions of one output.
    static quint32 changeFlags(const Output &before, const Output &after);

private:
    struct PowerState {
        bool enabled = false;
        unsigned short level = 0; // DPMSModeOn, Standby, Suspend or Off
    };
    std::optional<PowerState> powerState() const;
    void rescan();

    int m_handler = 0;
    int m_eventBase = -1;
    QHash<unsigned long, Output> m_outputs;
};

} // namespace halvorane
