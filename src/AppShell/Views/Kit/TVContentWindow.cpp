/*
 * Holds a content widget in a top-level window and reports when that window closes. The window's
 * close event calls a lambda, which calls the action stored in the controller. The window has no
 * parent, so the controller's destructor has to dispose of it.
 */
#include "AppShell/Views/Kit/TVContentWindow.h"

#include "AppShell/Views/Kit/TVPalette.h"
#include "AppShell/Views/Kit/WindowPresentation.h"
#include "CoreKit/LogChannel.h"

#include <QCloseEvent>
#include <QVBoxLayout>

namespace halvorane {

// The window itself: reports its closing to the controller.
class TVContentWindow::Window : public QWidget {
public:
    Window(std::function<void()> onClose)
        : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint),
          m_onClose(std::move(onClose)) {}

protected:
    void closeEvent(QCloseEvent *event) override {
        // The base class runs first, because the action may run only once the close has been
        // accepted.
        QWidget::closeEvent(event);
        if (event->isAccepted() && m_onClose)
            m_onClose();
    }

private:
    std::function<void()> m_onClose;
};

TVContentWindow::TVContentWindow(const QString &title, QWidget *content, std::function<void()> onClose)
    : m_onClose(std::move(onClose)), m_window(new Window([this] {
          if (m_onClose)
              m_onClose();
      })) {
    m_window->setWindowTitle(title);
    applyTVWindowStyle(m_window);
    // The layout keeps the window at its content's size as the content's size changes.
    auto *layout = new QVBoxLayout(m_window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(content);
    // Gives the window its content's size before it is first shown.
    m_window->adjustSize();
}

// Deletion waits for the event loop, so the window is not destroyed while its own `closeEvent` is
// still running.
TVContentWindow::~TVContentWindow() { m_window->deleteLater(); }

void TVContentWindow::show() {
    presentWindow(m_window);
    LogChannel::ui().info(QStringLiteral("Window opened: ") + m_window->windowTitle());
}

} // namespace halvorane
