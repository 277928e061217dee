#pragma once
// Remote mode's panel: a frameless tool window above other programs' windows that takes the
// keyboard and, while it has it, keeps every key event (shortcut overrides included) from the
// views inside it and hands key-downs and key-ups to remote mode in the key-code space. Its
// content is the view that `makeContent` builds from remote mode's fields.

#include "AppShell/RemotePanel.h"

#include <QPointer>
#include <QWidget>
#include <functional>

namespace halvorane {

class RemoteModePanel : public RemotePanel {
    Q_OBJECT
public:
    using MakeContent = std::function<QWidget *(const RemoteViewFields &)>;

    explicit RemoteModePanel(QWidget *content);
    ~RemoteModePanel() override;

    // Remote mode's panel maker for a kind of content.
    static MakeRemotePanel maker(MakeContent makeContent);

    QSize size() const override;
    void moveTo(QPoint topLeft) override;
    void makeKeyAndOrderFront() override;
    void close() override;

    QWidget *window() const { return m_window; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool isInside(QObject *object) const;

    QPointer<QWidget> m_window;
};

} // namespace halvorane
