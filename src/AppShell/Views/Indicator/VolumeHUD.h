#pragma once
// The volume indicator: a small frameless, click-through, never-activated panel above every
// window that shows the volume view for a moment after a volume key, on the screen of the sound
// output (or the primary screen), hidden 1.5 s after the last show. Without a compositing manager
// the panel is cut to its rounded outline. Where the desktop places windows itself (Wayland), it is
// asked to put the panel there (`WindowPlacement`).

#include "AppShell/Views/Indicator/VolumeHUDView.h"
#include "AppShell/VolumeIndicator.h"
#include "Platform/WindowPlacement.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace halvorane {

class TVStore;

class VolumeHUD : public QObject, public VolumeIndicator {
    Q_OBJECT
public:
    static constexpr QSize panelSize{340, 72};
    static constexpr int bottomDistance = 120;
    static constexpr std::chrono::milliseconds defaultHideDelay{1500};

    // One screen as the placement sees it: its name (the monitor's, else the output's), the
    // monitor's own name from its EDID (may be empty) and its visible (available) frame.
    struct Screen {
        QString name;
        QString monitorName;
        QRect visibleFrame;
    };

    // `state` reads what the view shows; it is read at every show and whenever `stateChanged` is
    // called while the panel exists.
    explicit VolumeHUD(std::function<VolumeHUDView::State()> state,
                       std::chrono::milliseconds hideDelay = defaultHideDelay,
                       WindowPlacement &placement = WindowPlacement::system(), QObject *parent = nullptr);
    ~VolumeHUD() override;

    // The indicator of a store: it shows the store's state and follows its changes.
    static std::unique_ptr<VolumeHUD> forStore(TVStore &tvStore);

    // Shows the panel on the screen of the sound output (else the primary screen) and hides it
    // `hideDelay` after the last call. `displayNames` are the names the output read from the
    // display it plays through. Returns at once.
    void showHUD(const QString &deviceName, const QStringList &displayNames = {}) override;
    // The store's state changed: the visible panel follows it.
    void stateChanged();

    // The panel's top-left corner on the first screen named `deviceName`, else on the first screen
    // whose monitor is named like one of `displayNames` (in their order, whatever the case), else
    // on the primary screen; none without screens.
    static std::optional<QPoint> placement(const QString &deviceName, const QStringList &displayNames,
                                           const QList<Screen> &screens, std::optional<qsizetype> primary);
    // The system's screens, named by their monitor name (else their output name).
    static QList<Screen> systemScreens(std::optional<qsizetype> *primary);

    QWidget *panel() const { return m_panel; }
    VolumeHUDView *view() const { return m_view; }
    const QTimer &hideTimer() const { return m_hideTimer; }

private:
    void makePanel();
    void shapePanel();
    // Where the panel goes; none without screens.
    std::optional<QPoint> panelOrigin(const QString &deviceName, const QStringList &displayNames) const;

    std::function<VolumeHUDView::State()> m_state;
    WindowPlacement &m_placement;
    QWidget *m_panel = nullptr;
    VolumeHUDView *m_view = nullptr;
    QTimer m_hideTimer;
};

} // namespace halvorane
