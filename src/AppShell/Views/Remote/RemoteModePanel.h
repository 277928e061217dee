#pragma once
// Remote mode's panel: a frameless tool window above other programs' windows that takes the
// keyboard and, while it has it, keeps every key event (shortcut overrides included) from the
// views inside it and hands key-downs and key-ups to remote mode in the key-code space. Its
// content is the view that `makeContent` builds from remote mode's fields. Where the desktop places
// windows itself (Wayland) it is asked to put the panel where remote mode moves it, and while the
// panel is shown the desktop's own shortcuts are held back (`ShortcutInhibitor`), so that they
// reach remote mode too.

#include "AppShell/RemotePanel.h"
#include "Platform/ShortcutInhibitor.h"
#include "Platform/WindowPlacement.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

namespace halvorane {

class RemoteModePanel : public RemotePanel {
    Q_OBJECT
public:
    using MakeContent = std::function<QWidget *(const RemoteViewFields &)>;

    explicit RemoteModePanel(QWidget *content, WindowPlacement &placement = WindowPlacement::system());
    ~RemoteModePanel() override;

    // Remote mode's panel maker for a kind of content.
    static MakeRemotePanel maker(MakeContent makeContent);

    QSize size() const override;
    void moveTo(QPoint topLeft) override;
    void makeKeyAndOrderFront() override;
    void close() override;

    QWidget *window() const { return m_window; }
    // The hold on the desktop's shortcuts while the panel is shown; none where there is no such hold.
    ShortcutInhibitor *shortcutInhibitor() const { return m_inhibitor.get(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool isInside(QObject *object) const;

    WindowPlacement &m_placement;
    QPointer<QWidget> m_window;
    std::unique_ptr<ShortcutInhibitor> m_inhibitor;
};

} // namespace halvorane
