/*
 * Reads one Xlib connection from Qt's event loop. New socket data, or events found in Xlib's queue
 * just before the loop blocks, lead to `dispatchPending`, which offers each event to the handlers
 * in the order they were added until one claims it. `checked` wraps requests in two round trips,
 * so that errors, which X reports late, are tied to the requests that caused them.
 */
#include "Platform/X11Connection.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <X11/Xlib.h>
#include <xcb/xcb.h>

namespace halvorane {

namespace {

// Xlib reports request errors through one process-wide handler; `checked` collects them here.
int *collectedError = nullptr;

int collectError(Display *, XErrorEvent *event) {
    // Keeps the first code only; zero means none yet. Xlib ignores the return value.
    if (collectedError && *collectedError == 0)
        *collectedError = event->error_code;
    return 0;
}

} // namespace

X11Connection *X11Connection::shared() {
    // Tried once: a failed opening leaves nullptr for the rest of the run.
    static X11Connection *connection = []() -> X11Connection * {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            return nullptr;
        Display *display = XOpenDisplay(nullptr);
        return display ? new X11Connection(display) : nullptr;
    }();
    return connection;
}

std::optional<QString> X11Connection::displayProblem() {
    const QString name = qEnvironmentVariable("DISPLAY");
    if (name.isEmpty())
        return QStringLiteral("DISPLAY is not set");
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    const bool failed = xcb_connection_has_error(connection) != 0;
    // xcb_connect answers an object even on failure, and that too must be disconnected to be
    // freed.
    xcb_disconnect(connection);
    if (failed)
        return QStringLiteral("cannot open display \"%1\"").arg(name);
    return std::nullopt;
}

X11Connection::X11Connection(Display *display)
    : m_display(display), m_notifier(new QSocketNotifier(ConnectionNumber(display), QSocketNotifier::Read, this)) {
    connect(m_notifier, &QSocketNotifier::activated, this, &X11Connection::dispatchPending);
    // Events that Xlib read while waiting for a reply sit in its queue without new socket data.
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
            if (XEventsQueued(m_display, QueuedAlready) > 0)
                dispatchPending();
        });
}

X11Connection::~X11Connection() { XCloseDisplay(m_display); }

unsigned long X11Connection::rootWindow() const { return DefaultRootWindow(m_display); }

int X11Connection::addHandler(Handler handler) {
    m_handlers.append({m_nextId, std::move(handler)});
    return m_nextId++;
}

void X11Connection::removeHandler(int id) {
    m_handlers.removeIf([id](const auto &entry) { return entry.first == id; });
}

int X11Connection::checked(const std::function<void()> &requests) {
    int error = 0;
    int *outer = collectedError;
    collectedError = &error;
    XErrorHandler previous = XSetErrorHandler(collectError);
    // Brings in the errors of earlier requests, which the reset below then discards.
    XSync(m_display, False);
    error = 0;
    requests();
    // X requests go out without waiting, so the handler must stay in place until the server has
    // processed them all.
    XSync(m_display, False);
    XSetErrorHandler(previous);
    // Put back so that a call made within another's requests leaves the outer one collecting.
    collectedError = outer;
    return error;
}

void X11Connection::dispatchPending() {
    while (XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        // A copy: a handler may add or remove handlers.
        const auto handlers = m_handlers;
        for (const auto &[id, handler] : handlers)
            if (handler(event))
                break;
    }
}

} // namespace halvorane
