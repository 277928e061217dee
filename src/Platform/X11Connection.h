#pragma once
// The program's own connection to the X server named by DISPLAY, read on the main thread: events
// are handed to the handlers in the order they arrive, without any timer.

#include <QObject>
#include <functional>
#include <optional>

class QSocketNotifier;
typedef struct _XDisplay Display;
typedef union _XEvent XEvent;

namespace halvorane {

class X11Connection : public QObject {
    Q_OBJECT
public:
    // A handler answers true when the event was its own (later handlers do not see it).
    using Handler = std::function<bool(XEvent &)>;

    // The shared connection; nullptr when no X display can be opened (no DISPLAY, Wayland only).
    static X11Connection *shared();
    // Why no X display answers ("DISPLAY is not set", or the display that cannot be opened); absent
    // when one does. Needs no application object: it opens and closes a connection of its own.
    static std::optional<QString> displayProblem();

    ~X11Connection() override;

    Display *display() const { return m_display; }
    unsigned long rootWindow() const;

    int addHandler(Handler handler);
    void removeHandler(int id);

    // Runs requests with X errors caught; answers the first error code (0: none). Waits for the server.
    int checked(const std::function<void()> &requests);

    // Handles every event already received.
    void dispatchPending();

private:
    explicit X11Connection(Display *display);

    Display *m_display;
    QSocketNotifier *m_notifier;
    QList<std::pair<int, Handler>> m_handlers;
    int m_nextId = 1;
};

} // namespace halvorane
