/*
 * Wraps the content in a separate top-level window, creates its native window and from then on
 * watches that window's focus and the application's key events. Focus changes go out as becameKey
 * and resignedKey, key events as keyDown and keyUp. The watching starts in the constructor alone
 * and ends in close(), so a closed panel that is shown again reports neither.
 */
#include "AppShell/Views/Remote/RemoteModePanel.h"

#include "AppShell/Views/Kit/TVPalette.h"
#include "AppShell/Views/Kit/WindowPresentation.h"

#include <QApplication>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <QWindow>

namespace halvorane {

RemoteModePanel::RemoteModePanel(QWidget *content, WindowPlacement &placement)
    : m_placement(placement), m_window(new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint)) {
    m_window->setWindowTitle(QStringLiteral("Remote Mode"));
    // Clear: only the content's own outline shows (the content cuts the window to it where no
    // compositing manager draws transparent parts).
    m_window->setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QVBoxLayout(m_window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    m_window->adjustSize();
    setWindowLevel(m_window, WindowLevel::floating);
    m_window->winId(); // the native window exists from here on, so its focus can be followed
    connect(m_window->windowHandle(), &QWindow::activeChanged, this, [this] {
        if (m_window->windowHandle()->isActive())
            emit becameKey();
        else
            emit resignedKey();
    });
    qApp->installEventFilter(this);
}

RemoteModePanel::~RemoteModePanel() { delete m_window; }

MakeRemotePanel RemoteModePanel::maker(MakeContent makeContent) {
    return [makeContent = std::move(makeContent)](RemoteViewFields fields) -> std::unique_ptr<RemotePanel> {
        return std::make_unique<RemoteModePanel>(makeContent(fields));
    };
}

QSize RemoteModePanel::size() const { return m_window->size(); }

void RemoteModePanel::moveTo(QPoint topLeft) {
    m_window->move(topLeft);
    m_placement.place(m_window->windowHandle(), topLeft, WindowPlacement::Role::panel);
}

void RemoteModePanel::makeKeyAndOrderFront() {
    m_window->show();
    m_window->raise();
    // On Wayland Qt asks for the keyboard with an activation token where the compositor wants one.
    m_window->activateWindow();
    // A repeated call keeps the hold it already has; where none was given, it asks again.
    if (!m_inhibitor)
        m_inhibitor = ShortcutInhibitor::inhibit(m_window->windowHandle());
}

void RemoteModePanel::close() {
    m_inhibitor.reset();
    qApp->removeEventFilter(this);
    // Cut before hide(), so that the loss of focus that comes with hiding is not reported as
    // resignedKey.
    disconnect(m_window->windowHandle(), nullptr, this, nullptr);
    m_window->hide();
}

bool RemoteModePanel::isInside(QObject *object) const {
    if (auto *widget = qobject_cast<QWidget *>(object))
        return widget->window() == m_window;
    // Qt gives a key event to the native window's object before it reaches a widget, so that
    // object counts as inside too.
    return object == m_window->windowHandle();
}

bool RemoteModePanel::eventFilter(QObject *watched, QEvent *event) {
    const QEvent::Type type = event->type();
    if ((type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride) ||
        !isInside(watched))
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    // A key held down gives repeated keyDown signals but one keyUp: the releases between the
    // repeats are swallowed without a signal.
    if (type == QEvent::KeyPress)
        emit keyDown(VirtualKeyEvent::from(*key));
    else if (type == QEvent::KeyRelease && !key->isAutoRepeat())
        emit keyUp(VirtualKeyEvent::from(*key));
    // An accepted ShortcutOverride makes Qt deliver the key as an ordinary key press instead of
    // firing a shortcut, and that press then comes through this filter.
    event->accept();
    return true;
}

} // namespace halvorane
