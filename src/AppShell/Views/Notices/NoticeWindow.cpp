/*
 * Builds the notice dialog from palette-styled labels and buttons and keeps one NoticeWindow at a
 * time in a function-local static. showNotice() closes the old dialog, swaps in a new NoticeWindow
 * and presents its dialog. The dialog turns Return into a click on the view's OK button, so
 * keyboard and mouse end in the same close callback.
 */
#include "AppShell/Views/Notices/NoticeWindow.h"

#include "AppShell/Views/Kit/SystemSymbol.h"
#include "AppShell/Views/Kit/TVButtonStyle.h"
#include "AppShell/Views/Kit/TVLabel.h"
#include "AppShell/Views/Kit/TVPalette.h"
#include "AppShell/Views/Kit/TVTextStyle.h"
#include "AppShell/Views/Kit/WindowPresentation.h"
#include "CoreKit/LogChannel.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>

namespace halvorane {

namespace {

// Holds the notice until the next one replaces it, even after the user has closed its dialog; null
// before the first.
std::unique_ptr<NoticeWindow> &currentNotice() {
    static std::unique_ptr<NoticeWindow> notice;
    return notice;
}

QLabel *centredLabel(const QString &text, QWidget *parent) {
    auto *label = new TVLabel(text, TVPalette::text(), parent);
    label->setFont(tvFont(TVTextStyle::body));
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    return label;
}

// The notice's window: Return and Enter press OK wherever the keyboard is in it (the stock dialog
// finds no default push button here); Esc rejects it, which closes it.
class NoticeDialog : public QDialog {
public:
    NoticeDialog() : QDialog(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {}
    // Empty until NoticeWindow sets it after building the view; until then Return goes to QDialog
    // like other keys.
    std::function<void()> onReturn;

protected:
    void keyPressEvent(QKeyEvent *event) override {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && onReturn) {
            // The key is used up here: passing it on to QDialog as well could trigger a second
            // button.
            onReturn();
            return;
        }
        QDialog::keyPressEvent(event);
    }
};

} // namespace

NoticeView::NoticeView(const QString &title, const QString &message, std::function<void()> close,
                       std::optional<NoticeAction> action, QWidget *parent)
    : QWidget(parent), m_title(centredLabel(title, this)), m_message(centredLabel(message, this)),
      m_ok(new TVButton(QStringLiteral("OK"), this)) {
    auto *symbol = new QLabel(this);
    symbol->setAlignment(Qt::AlignHCenter);
    symbol->setPixmap(SystemSymbol::pixmap(QStringLiteral("exclamationmark.circle.fill"), 34, QColor(0xFF, 0x95, 0x00),
                                           devicePixelRatioF()));
    // Replaces the regular body font that centredLabel() set, so that only the title is bold.
    m_title->setFont(tvFont(TVTextStyle::body, QFont::Bold));
    TVButtonStyle{TVPalette::text(), false, std::nullopt}.apply(this);
    TVButtonStyle{TVPalette::text(), true, std::nullopt}.apply(m_ok);
    connect(m_ok, &TVButton::clicked, this, [close] { close(); });
    if (action) {
        m_action = new TVButton(action->title, this);
        // The order matters to the action: its work is done while the notice is still open, and
        // closing comes after.
        connect(m_action, &TVButton::clicked, this, [close, run = std::move(action->run)] {
            run();
            close();
        });
    }

    // 340 for the content plus two margins of 24 gives 388; the labels wrap within that and the
    // height follows from the text.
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
    : m_window(new NoticeDialog) {
    QPointer<QDialog> window = m_window;
    // The view closes the dialog through a QPointer, so a call that comes after the dialog is gone
    // has no effect.
    m_view = new NoticeView(
        title, message,
        [window] {
            if (window)
                window->close();
        },
        std::move(action));
    auto *layout = new QVBoxLayout(m_window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(m_view);
    m_view->setParent(m_window);
    // The cast holds because the constructor created m_window as a NoticeDialog. The captured
    // button sits in the view inside that same dialog, so it lives as long as the callback that
    // uses it.
    static_cast<NoticeDialog *>(m_window)->onReturn = [ok = m_view->okButton()] { ok->click(); };
    applyTVWindowStyle(m_window);
    setWindowLevel(m_window, WindowLevel::floating);
}

// The parentless dialog is deleted from the event loop, not at once: an action that shows a new
// notice destroys this object while the click on the old dialog's button is still being handled.
NoticeWindow::~NoticeWindow() { m_window->deleteLater(); }

void NoticeWindow::showNotice(const QString &title, const QString &message, std::optional<NoticeAction> action) {
    LogChannel::ui().info(QStringLiteral("Notice: ") + title);
    // Closes the old dialog while its NoticeWindow still exists; the reset below destroys that
    // object and leaves `previous` dangling.
    if (NoticeWindow *previous = current())
        previous->window()->close();
    currentNotice().reset(new NoticeWindow(title, message, std::move(action)));
    presentWindow(current()->window());
}

NoticeWindow *NoticeWindow::current() { return currentNotice().get(); }

} // namespace halvorane
