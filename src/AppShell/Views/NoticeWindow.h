#pragma once
// The one notice window through which the application core tells the user that something it was
// asked to do failed: a title, a message and OK. A new notice closes the one before.

#include <QDialog>
#include <QString>
#include <functional>

class QLabel;
class QPushButton;

namespace halvorane {

// The notice's content: the warning symbol, the title, the message and an "OK" button that runs
// `close` (Return and Esc do the same).
class NoticeView : public QWidget {
    Q_OBJECT
public:
    NoticeView(const QString &title, const QString &message, std::function<void()> close, QWidget *parent = nullptr);

    QString title() const;
    QString message() const;
    QPushButton *okButton() const { return m_ok; }

private:
    QLabel *m_title;
    QLabel *m_message;
    QPushButton *m_ok;
};

class NoticeWindow : public QObject {
    Q_OBJECT
public:
    // Logs "Notice: " and the title, closes the current notice and presents a new one.
    static void showNotice(const QString &title, const QString &message);
    // The current notice, replaced by each new one; none before the first.
    static NoticeWindow *current();

    QDialog *window() const { return m_window; }
    NoticeView *view() const { return m_view; }

    ~NoticeWindow() override;

private:
    NoticeWindow(const QString &title, const QString &message);

    QDialog *m_window;
    NoticeView *m_view;
};

} // namespace halvorane
