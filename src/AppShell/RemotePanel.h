#pragma once
// The floating panel remote mode shows while it is on, as the control logic sees it: it holds the
// keyboard and hands over every key-down and key-up (no view inside it sees a key), and says when
// it gains and loses the keyboard. The views implement it around the view built from
// `RemoteViewFields`; tests record it.

#include "AppShell/RemoteModeState.h"
#include "Platform/VirtualKeys.h"

#include <QObject>
#include <QPoint>
#include <QSize>
#include <functional>
#include <memory>

namespace halvorane {

class RemotePanel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~RemotePanel() override = default;

    // The panel's size: its content's fitting size.
    virtual QSize size() const = 0;
    // Puts the panel's top-left corner at a point of the screen.
    virtual void moveTo(QPoint topLeft) = 0;
    // Shows it above other windows and gives it the keyboard.
    virtual void makeKeyAndOrderFront() = 0;
    // Hides it for good; it may be destroyed later, once its own events are handled.
    virtual void close() = 0;

signals:
    void keyDown(const halvorane::VirtualKeyEvent &event);
    void keyUp(const halvorane::VirtualKeyEvent &event);
    void becameKey();
    void resignedKey();
};

using MakeRemotePanel = std::function<std::unique_ptr<RemotePanel>(RemoteViewFields fields)>;

} // namespace halvorane
