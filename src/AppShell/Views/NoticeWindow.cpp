/*
 * Builds the notice dialog and keeps one NoticeWindow at a time in a function-local static.
 * showNotice() closes the previous dialog, replaces the stored object and presents the new dialog.
 * NoticeView lays out the content and reaches the dialog only through the close callback it is
 * given.
 */
#include "AppShell/Views/NoticeWindow.h"

#include "AppShell/Views/SystemSymbol.h"
#include "AppShell/Views/WindowPresentation.h"
#include "CoreKit/LogChannel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace halvorane {

namespace {

// Owns the current notice and is empty until the first one. Closing the dialog does not clear it,
// so current() can return a notice whose window is already closed.
std::unique_ptr<NoticeWindow> &currentNotice() {
    static std::unique_ptr<NoticeWindow> notice;
    return notice;
}

QLabel *centredLabel(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    return label;
}

} // namespace

NoticeView::NoticeView(const QString &title, const QString &message, std::function<void()> close,
                       std::optional<NoticeAction> action, QWidget *parent)
    : QWidget(parent), m_title(centredLabel(title, this)), m_message(centredLabel(message, this)),
      m_ok(new QPushButton(QStringLiteral("OK"), this)) {
    auto *symbol = new QLabel(this);
    symbol->setAlignment(Qt::AlignHCenter);
    symbol->setPixmap(SystemSymbol::pixmap(QStringLiteral("exclamationmark.circle.fill"), 34, QColor(0xFF, 0x95, 0x00),
                                           devicePixelRatioF()));
    QFont headline = m_title->font();
    headline.setBold(true);
    m_title->setFont(headline);
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, [close] { close(); });
    if (action) {
        m_action = new QPushButton(action->title, this);
        // The action runs while the notice is still open, and the notice closes after it. Both
        // callbacks are held by the connection, so they outlive the constructor's arguments.
        connect(m_action, &QPushButton::clicked, this, [close, run = std::move(action->run)] {
            run();
            close();
        });
    }

    // The content is 340 wide with a margin of 24 on each side, 388 in all; the fixed width is
    // what the wrapping labels break their lines against.
    setFixedWidth(340 + 2 * 24);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(14);
    layout->addWidget(symbol);
    layout->addWidget(m_title);
    layout->addWidget(m_message);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    if (m_action)
        buttons->addWidget(m_action);
    buttons->addWidget(m_ok);
    buttons->addStretch();
    layout->addLayout(buttons);
}

QString NoticeView::title() const { return m_title->text(); }
QString NoticeView::message() const { return m_message->text(); }

NoticeWindow::NoticeWindow(const QString &title, const QString &message, std::optional<NoticeAction> action)
    : m_window(new QDialog(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)) {
    // Esc rejects the dialog, which closes it, as OK and Return do.
    QPointer<QDialog> window = m_window;
    // The callback holds a QPointer, which turns null when the dialog is deleted, so a late call
    // does nothing.
    m_view = new NoticeView(
        title, message,
        [window] {
            if (window)
                window->close();
        },
        std::move(action));
    auto *layout = new QVBoxLayout(m_window);
    layout->setContentsMargins(0, 0, 0, 0);
    // The dialog keeps to the layout's size hint: a longer message makes it taller, and the user
    // can't resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(m_view);
    m_view->setParent(m_window);
    setWindowLevel(m_window, WindowLevel::floating);
}

// The dialog has no parent, so it is released here. Deletion waits for the event loop because this
// can run inside a click on the dialog's own button, when an action shows another notice.
NoticeWindow::~NoticeWindow() { m_window->deleteLater(); }

void NoticeWindow::showNotice(const QString &title, const QString &message, std::optional<NoticeAction> action) {
    LogChannel::ui().info(QStringLiteral("Notice: ") + title);
    if (NoticeWindow *previous = current())
        previous->window()->close();
    currentNotice().reset(new NoticeWindow(title, message, std::move(action)));
    presentWindow(current()->window());
}

NoticeWindow *NoticeWindow::current() { return currentNotice().get(); }

} // namespace halvorane
