#pragma once
// The one notice window through which the application core tells the user that something it was
// asked to do failed: a title, a message and OK. A new notice closes the one before.

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>

class QLabel;

namespace halvorane {

class TVButton;

// A button beside OK: its title and what it does before the notice closes.
struct NoticeAction {
    QString title;
    std::function<void()> run;
};

// The notice's content: the warning symbol, the title, the message and an "OK" button that runs
// `close` (Return and Esc do the same), with the action's button before it when there is one;
// drawn in the palette like every other window.
class NoticeView : public QWidget {
    Q_OBJECT
public:
    NoticeView(const QString &title, const QString &message, std::function<void()> close,
               std::optional<NoticeAction> action = std::nullopt, QWidget *parent = nullptr);

    QString title() const;
    QString message() const;
    TVButton *okButton() const { return m_ok; }
    TVButton *actionButton() const { return m_action; }

private:
    QLabel *m_title;
    QLabel *m_message;
    TVButton *m_ok;
    TVButton *m_action = nullptr;
};

class NoticeWindow : public QObject {
    Q_OBJECT
public:
    // Logs "Notice: " and the title, closes the current notice and presents a new one.
    static void showNotice(const QString &title, const QString &message,
                           std::optional<NoticeAction> action = std::nullopt);
    // The current notice, replaced by each new one; none before the first.
    static NoticeWindow *current();

    QDialog *window() const { return m_window; }
    NoticeView *view() const { return m_view; }

    ~NoticeWindow() override;

private:
    NoticeWindow(const QString &title, const QString &message, std::optional<NoticeAction> action);

    QDialog *m_window;
    NoticeView *m_view;
};

} // namespace halvorane
