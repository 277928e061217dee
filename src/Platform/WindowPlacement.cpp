#include "Platform/WindowPlacement.h"

#include "Platform/DisplayServer.h"
#include "Platform/SwayIPC.h"
#include "Platform/WaylandConnection.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWindow>

#include "plasma-shell-client-protocol.h"

namespace halvorane {

namespace {

// X11 honours the position a window is moved to; GNOME's Wayland puts windows where it likes.
class PassivePlacement : public WindowPlacement {
public:
    explicit PassivePlacement(Means means) : m_means(means) {}
    Means means() const override { return m_means; }
    void place(QWindow *, QPoint, Role) override {}

private:
    Means m_means;
};

// A placement that can only be asked of the desktop once the window is ready for it (by default,
// on the screen): a request for a window that is not waits for its next exposure. Each window it is
// asked about is watched from then on, once, for its events and its end.
class DeferredPlacement : public WindowPlacement {
public:
    Means means() const override { return Means::desktopIsAsked; }

    void place(QWindow *window, QPoint topLeft, Role role) override {
        if (!window)
            return;
        watch(window);
        if (isReady(window)) {
            m_waiting.remove(window);
            placeShown(window, topLeft, role);
            return;
        }
        m_waiting.insert(window, {topLeft, role});
    }

protected:
    virtual bool isReady(QWindow *window) const { return window->isExposed(); }
    // The window is ready (exposed: its surface exists and the desktop shows it).
    virtual void placeShown(QWindow *window, QPoint topLeft, Role role) = 0;
    // The window is being destroyed: what is kept for it goes.
    virtual void forget(QWindow *window) { m_waiting.remove(window); }

    bool eventFilter(QObject *watched, QEvent *event) override {
        auto *window = qobject_cast<QWindow *>(watched);
        if (event->type() != QEvent::Expose || !window || !window->isExposed() || !m_waiting.contains(window))
            return false;
        // After the window has drawn its first frame, which maps it.
        QTimer::singleShot(0, this, [this, window = QPointer<QWindow>(window)] {
            if (!window || !m_waiting.contains(window))
                return;
            const Request request = m_waiting.take(window);
            if (WaylandConnection *connection = WaylandConnection::shared())
                connection->roundtrip();
            placeShown(window, request.topLeft, request.role);
        });
        return false;
    }

private:
    struct Request {
        QPoint topLeft;
        Role role;
    };

    void watch(QWindow *window) {
        if (m_watched.contains(window))
            return;
        m_watched.insert(window);
        window->installEventFilter(this);
        connect(window, &QObject::destroyed, this, [this, window] {
            m_watched.remove(window);
            forget(window);
        });
    }

    QSet<QWindow *> m_watched;
    QHash<QWindow *, Request> m_waiting;
};

// sway: a window of the program, found by its process and title, floats without a border on every
// workspace (a rule given once per window before it maps, so it never shows tiled) and is moved in
// the layout's coordinates, which are Qt's global ones. The indicator never gets the focus.
class SwayPlacement : public DeferredPlacement {
public:
    void place(QWindow *window, QPoint topLeft, Role role) override {
        if (window && !m_ruled.contains(window->title())) {
            m_ruled.insert(window->title());
            // The rule's commands quoted, so that sway keeps them together as the rule.
            QString rules = QStringLiteral("for_window ") + criteria(window) +
                            QStringLiteral(" \"floating enable, sticky enable, border none\"");
            if (role == Role::indicator)
                rules += QStringLiteral("; no_focus ") + criteria(window);
            report(SwayIPC::run(rules));
        }
        DeferredPlacement::place(window, topLeft, role);
    }

protected:
    void placeShown(QWindow *window, QPoint topLeft, Role) override {
        report(SwayIPC::run(criteria(window) + QStringLiteral(" move absolute position ") +
                            QString::number(topLeft.x()) + QLatin1Char(' ') + QString::number(topLeft.y())));
    }

private:
    // The program's titles are plain words, so the title needs no escaping as a pattern.
    static QString criteria(const QWindow *window) {
        return QStringLiteral("[pid=") + QString::number(QCoreApplication::applicationPid()) +
               QStringLiteral(" title=\"^") + window->title() + QStringLiteral("$\"]");
    }
    void report(const std::optional<QString> &error) {
        if (error)
            emit failed(*error);
    }

    QSet<QString> m_ruled;
};

// KDE: the window's surface gets a plasma-shell surface, which KWin places at a global position and
// keeps out of the task bar and the window switcher. Qt makes a new wl_surface each time a window
// is shown, so the plasma surface is made anew for each showing. It is made as soon as the shown
// window has its surface, before its first frame maps it: KWin decides when it maps a window
// whether it takes the keyboard, and an on-screen display given its role later has taken it.
class PlasmaPlacement : public DeferredPlacement {
public:
    explicit PlasmaPlacement(org_kde_plasma_shell *shell) : m_shell(shell) {}
    ~PlasmaPlacement() override {
        for (org_kde_plasma_surface *surface : std::as_const(m_surfaces))
            org_kde_plasma_surface_destroy(surface);
        org_kde_plasma_shell_destroy(m_shell);
    }

protected:
    bool isReady(QWindow *window) const override { return window->isVisible() && WaylandConnection::surfaceOf(window); }

    void placeShown(QWindow *window, QPoint topLeft, Role role) override {
        org_kde_plasma_surface *surface = surfaceOf(window, role);
        if (!surface) {
            emit failed(QStringLiteral("plasma-shell: the window has no surface"));
            return;
        }
        org_kde_plasma_surface_set_position(surface, topLeft.x(), topLeft.y());
        WaylandConnection::shared()->flush();
    }

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Hide)
            dropSurface(qobject_cast<QWindow *>(watched));
        return DeferredPlacement::eventFilter(watched, event);
    }

    void forget(QWindow *window) override {
        dropSurface(window);
        DeferredPlacement::forget(window);
    }

private:
    void dropSurface(QWindow *window) {
        if (org_kde_plasma_surface *surface = m_surfaces.take(window))
            org_kde_plasma_surface_destroy(surface);
    }

    org_kde_plasma_surface *surfaceOf(QWindow *window, Role role) {
        if (org_kde_plasma_surface *surface = m_surfaces.value(window))
            return surface;
        wl_surface *wayland = WaylandConnection::surfaceOf(window);
        if (!wayland)
            return nullptr;
        org_kde_plasma_surface *surface = org_kde_plasma_shell_get_surface(m_shell, wayland);
        const uint32_t version = org_kde_plasma_surface_get_version(surface);
        if (role == Role::indicator)
            org_kde_plasma_surface_set_role(surface, ORG_KDE_PLASMA_SURFACE_ROLE_ONSCREENDISPLAY);
        if (version >= ORG_KDE_PLASMA_SURFACE_SET_SKIP_TASKBAR_SINCE_VERSION)
            org_kde_plasma_surface_set_skip_taskbar(surface, 1);
        if (version >= ORG_KDE_PLASMA_SURFACE_SET_SKIP_SWITCHER_SINCE_VERSION)
            org_kde_plasma_surface_set_skip_switcher(surface, 1);
        m_surfaces.insert(window, surface);
        return surface;
    }

    org_kde_plasma_shell *m_shell;
    QHash<QWindow *, org_kde_plasma_surface *> m_surfaces;
};

WindowPlacement *makeSystemPlacement() {
    if (!DisplayServer::isWayland())
        return new PassivePlacement(WindowPlacement::Means::movesWindow);
    if (SwayIPC::socketPath())
        return new SwayPlacement;
    WaylandConnection *connection = WaylandConnection::shared();
    if (auto *shell = connection ? connection->bind<org_kde_plasma_shell>(&org_kde_plasma_shell_interface, 8) : nullptr)
        return new PlasmaPlacement(shell);
    return new PassivePlacement(WindowPlacement::Means::desktopChooses);
}

} // namespace

WindowPlacement &WindowPlacement::system() {
    static WindowPlacement *placement = makeSystemPlacement();
    return *placement;
}

} // namespace halvorane
