#pragma once
// The base of the program's content windows: a titled, closable, minimisable window in the
// palette background around one content widget, sized to its content, running an action when it
// closes.

#include <QObject>
#include <QWidget>
#include <functional>

namespace halvorane {

class TVContentWindow : public QObject {
    Q_OBJECT
public:
    TVContentWindow(const QString &title, QWidget *content, std::function<void()> onClose);
    ~TVContentWindow() override;

    // Centres a hidden window, floats it, brings it forward and logs "Window opened: " and the title.
    void show();

    QWidget *window() const { return m_window; }

private:
    class Window;
    std::function<void()> m_onClose;
    QWidget *m_window;
};

} // namespace halvorane
