#include "AppShell/Views/Setup/SetupWindowController.h"

#include "AppShell/AppServices.h"
#include "AppShell/Views/Kit/TVPalette.h"
#include "AppShell/Views/Kit/WindowPresentation.h"
#include "CoreKit/LogChannel.h"

#include <QCloseEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace halvorane {

// Reports its closing, whether "Done" or the title bar's close button closed it.
class SetupWindowController::Window : public QWidget {
public:
    explicit Window(std::function<void()> willClose)
        : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
          m_willClose(std::move(willClose)) {}

protected:
    void closeEvent(QCloseEvent *event) override {
        QWidget::closeEvent(event);
        if (event->isAccepted())
            m_willClose();
    }

private:
    std::function<void()> m_willClose;
};

SetupWindowController::SetupWindowController(AppServices &services, SetupView::Step step, std::function<void()> onClose,
                                             SetupDependencies dependencies, QObject *parent)
    : QObject(parent), m_onClose(std::move(onClose)), m_window(new Window([this] { windowWillClose(); })) {
    m_window->setWindowTitle(QStringLiteral("Set Up ") + services.environment.appName);
    applyTVWindowStyle(m_window.get());
    // The view holds the controller weakly: it never keeps the window alive.
    QPointer<SetupWindowController> self(this);
    m_view = new SetupView(
        services,
        [self] {
            if (self)
                self->close();
        },
        step, std::move(dependencies), m_window.get());
    auto *layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize); // the view fixes its own size: 520 × 540
    layout->addWidget(m_view);
    LogChannel::ui().info(QStringLiteral("Setup window opened"));
}

SetupWindowController::~SetupWindowController() = default;

void SetupWindowController::show() { presentWindow(m_window.get()); }

void SetupWindowController::close() { m_window->close(); }

void SetupWindowController::windowWillClose() {
    // The content goes in a following turn of the event loop, once the window has finished closing.
    QTimer::singleShot(0, m_window.get(), [view = m_view] { delete view.data(); });
    LogChannel::ui().info(QStringLiteral("Setup window closed"));
    if (m_onClose)
        m_onClose();
}

} // namespace halvorane
