#pragma once
// The drop-down panel under the tray icon: a frameless, stay-on-top tool window that takes the
// keyboard and shows a content made anew at every opening. Attached, it closes when the program's
// window loses the keyboard to anything but the icon (X11 has no global click monitor, so a click
// elsewhere is seen as that), on Esc and on a click on the icon; dragged by its content it is
// detached: it floats, stays open, and follows the pointer while a drag lasts. With a compositing
// manager its shadow is drawn in a transparent margin around the content; without one the window
// is cut to the content's shape. Without a tray it opens as a window of its own instead: detached
// from the start, with its title, a frame and an entry in the desktop's task bar. Where the
// desktop places windows itself (Wayland), the panel is put through its means (`WindowPlacement`),
// at the top right of the screen when the tray gives no place for its icon, and a drag hands the
// move to the desktop.

#include "Platform/WindowPlacement.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <functional>
#include <optional>

namespace halvorane {

class TVPanelController : public QObject {
    Q_OBJECT
public:
    using MakeContent = std::function<QWidget *()>;

    // The shadow's margin around the content while a compositing manager runs.
    static constexpr int shadowMargin = 14;

    explicit TVPanelController(MakeContent makeContent, WindowPlacement &placement = WindowPlacement::system(),
                               QObject *parent = nullptr);
    ~TVPanelController() override;

    // Where the content's top-left corner goes for an icon and a content size: centred under the
    // icon, 5 points below it, kept 8 points inside the screen's available area left and right
    // (the right-hand rule last); above the icon when it would leave the bottom of that area.
    static QPoint panelPosition(const QRect &icon, const QSize &content, const std::optional<QRect> &available);
    // Where the content's top-left corner goes without an icon: at the top right of the screen's
    // available area, 8 points in from its right edge and 5 points below its top.
    static QPoint cornerPosition(const QSize &content, const QRect &available);

    // Shows the panel under an icon's rectangle (global coordinates), or at the top right of the
    // primary screen without one, with a new content.
    void showPanel(const std::optional<QRect> &anchor);
    // Shows the panel as a normal window with a title (no tray to open it under), detached, with
    // a new content; the window manager places and moves it.
    void showWindow(const QString &title);
    // Hides the panel; a detached one is attached again.
    void closePanel();
    // Starts or follows a drag of the panel by its content; the first one detaches it.
    void beginPanelDrag();
    void positionPanel();

    bool isVisible() const;
    bool isDetached() const { return m_isDetached; }
    // Whether it is shown, or was last shown, as a window of its own.
    bool isWindow() const { return m_isWindow; }
    // Whether clicks elsewhere close it now (attached and shown) and whether a drag is under way.
    bool watchesOutsideClicks() const { return m_watchesOutsideClicks; }
    bool isDragging() const { return m_isDragging; }
    const QPoint &detachedTopLeft() const { return m_detachedTopLeft; }
    const std::optional<QRect> &anchor() const { return m_anchor; }
    QWidget *panel() const;
    QWidget *content() const { return m_content; }
    // The content's rectangle on the screen.
    QRect contentGeometry() const;

    std::function<void(bool)> onDetachChange = [](bool) {};
    std::function<void()> onFocusWhileDetached = [] {};

    // The window's own events, as its delegate hears them.
    void windowDidBecomeKey();
    void windowDidResignKey();
    void contentDidResize();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Panel;

    void stopWatching();
    void setContent();
    void setDetached(bool detached);
    void moveContentTo(const QPoint &topLeft);
    int margin() const;

    bool desktopPlaces() const;

    MakeContent m_makeContent;
    WindowPlacement &m_placement;
    Panel *m_panel;
    QPointer<QWidget> m_content;
    std::optional<QRect> m_anchor;
    bool m_watchesOutsideClicks = false;
    bool m_isDragging = false;
    QPoint m_grabOffset;
    QPoint m_detachedTopLeft;
    bool m_isDetached = false;
    bool m_isKey = false;
    bool m_isWindow = false;
};

} // namespace halvorane
