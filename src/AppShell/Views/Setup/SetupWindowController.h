#pragma once
// The set-up window: titled and closable only, in the palette background around the set-up view,
// which it makes at the step it is given. The owner shows it; when it closes it logs, tells the
// owner (`onClose`) and lets its content go once closing has finished. The tray item keeps it as
// its set-up window.

#include "AppShell/Views/Panel/StatusItemWindows.h"
#include "AppShell/Views/Setup/SetupView.h"

#include <QObject>
#include <functional>
#include <memory>

namespace halvorane {

class SetupWindowController : public QObject, public OwnedWindow {
    Q_OBJECT
public:
    SetupWindowController(AppServices &services, SetupView::Step step, std::function<void()> onClose,
                          SetupDependencies dependencies = {}, QObject *parent = nullptr);
    ~SetupWindowController() override;

    // Centred while hidden, floating, brought to the front and made key.
    void show() override;
    void close();

    QWidget *window() const { return m_window.get(); }
    // None once the window has closed.
    SetupView *view() const { return m_view; }

private:
    class Window;
    void windowWillClose();

    std::function<void()> m_onClose;
    std::unique_ptr<QWidget> m_window;
    QPointer<SetupView> m_view;
};

} // namespace halvorane
