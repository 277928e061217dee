/*
 * Connects Avahi's callback-driven client library to Qt: an AvahiPoll built from socket notifiers
 * and timers lets the library run inside the Qt event loop, without a thread of its own. Client
 * state changes arrive in handleClientState, which passes them on to the registered browsers and
 * resolutions; these own their Avahi objects and turn the library's events into results, states
 * and signals. Browsers attach again when the daemon returns, while a pending resolution fails.
 * Both must let go of their Avahi objects before the client is freed, because freeing the client
 * frees those too.
 */
#include "Platform/AvahiBonjour.h"

#include <QSocketNotifier>
#include <QTimer>

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/timeval.h>
#include <avahi-common/watch.h>

// The poll adapter's watch and timeout types, as the Avahi API names them.
struct AvahiWatch : QObject {
    int fd;
    AvahiWatchCallback callback;
    void *userdata;
    // The event being delivered, for watch_get_events; 0 outside a callback.
    AvahiWatchEvent dispatching = AvahiWatchEvent(0);
    QSocketNotifier readable;
    QSocketNotifier writable;

    AvahiWatch(int fd, AvahiWatchEvent events, AvahiWatchCallback callback, void *userdata)
        : fd(fd), callback(callback), userdata(userdata), readable(fd, QSocketNotifier::Read),
          writable(fd, QSocketNotifier::Write) {
        // A QSocketNotifier starts out enabled, so both are set at once to what the library asked
        // for.
        update(events);
        connect(&readable, &QSocketNotifier::activated, this, [this] { dispatch(AVAHI_WATCH_IN); });
        connect(&writable, &QSocketNotifier::activated, this, [this] { dispatch(AVAHI_WATCH_OUT); });
    }
    void update(AvahiWatchEvent events) {
        readable.setEnabled(events & AVAHI_WATCH_IN);
        writable.setEnabled(events & AVAHI_WATCH_OUT);
    }
    // Avahi may free the watch from inside the callback; freeing only defers the deletion.
    void dispatch(AvahiWatchEvent event) {
        dispatching = event;
        callback(this, fd, event, userdata);
        dispatching = AvahiWatchEvent(0);
    }
    void release() {
        // Disabling the notifiers keeps the freed watch from calling back before the deferred
        // deletion runs.
        update(AvahiWatchEvent(0));
        disconnect();
        deleteLater();
    }
};

struct AvahiTimeout : QObject {
    QTimer timer;
    AvahiTimeoutCallback callback;
    void *userdata;

    AvahiTimeout(const struct timeval *tv, AvahiTimeoutCallback callback, void *userdata)
        : callback(callback), userdata(userdata) {
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        connect(&timer, &QTimer::timeout, this, [this] { this->callback(this, this->userdata); });
        update(tv);
    }
    void update(const struct timeval *tv) {
        timer.stop();
        // A null time disarms the timeout until the next update.
        if (!tv)
            return;
        // avahi_age is now minus tv in microseconds, so negating it gives the time left. It is
        // rounded up so that the timer does not fire early: 1500 µs becomes (1500 + 999) / 1000 =
        // 2 ms. A moment already past gives 0 and fires on the next turn of the event loop.
        const AvahiUsec remaining = -avahi_age(tv);
        timer.start(remaining > 0 ? int((remaining + 999) / 1000) : 0);
    }
    void release() {
        timer.stop();
        disconnect();
        deleteLater();
    }
};

namespace halvorane {

namespace {

// The lambdas capture nothing, so they convert to the plain function pointers of the C interface.
// The caller owns the returned poll, which must outlive the client using it.
AvahiPoll *makeQtPoll() {
    auto *poll = new AvahiPoll{};
    poll->watch_new = [](const AvahiPoll *, int fd, AvahiWatchEvent events, AvahiWatchCallback callback,
                         void *userdata) { return new AvahiWatch(fd, events, callback, userdata); };
    poll->watch_update = [](AvahiWatch *watch, AvahiWatchEvent events) { watch->update(events); };
    poll->watch_get_events = [](AvahiWatch *watch) { return watch->dispatching; };
    poll->watch_free = [](AvahiWatch *watch) { watch->release(); };
    poll->timeout_new = [](const AvahiPoll *, const struct timeval *tv, AvahiTimeoutCallback callback, void *userdata) {
        return new AvahiTimeout(tv, callback, userdata);
    };
    poll->timeout_update = [](AvahiTimeout *timeout, const struct timeval *tv) { timeout->update(tv); };
    poll->timeout_free = [](AvahiTimeout *timeout) { timeout->release(); };
    return poll;
}

QString avahiErrorText(AvahiClient *client) {
    return QString::fromUtf8(avahi_strerror(client ? avahi_client_errno(client) : AVAHI_ERR_DISCONNECTED));
}

const QString noDaemonText = QStringLiteral("avahi-daemon is not running");

} // namespace

// A browser that exists in the daemon only while the client runs; it reports waiting otherwise.
class AvahiBrowser : public BonjourBrowser {
public:
    AvahiBrowser(AvahiBonjour &owner, const QString &type) : BonjourBrowser(type), m_owner(&owner) {
        owner.m_browsers.insert(this);
    }
    ~AvahiBrowser() override { cancel(); }

    void cancel() override {
        detach();
        // A second call, as from the destructor, finds no browser and no owner and changes
        // nothing.
        if (m_owner)
            m_owner->m_browsers.remove(this);
        m_owner = nullptr;
        setState(BonjourBrowserState::cancelled);
    }

    // Follows the client: browses while it runs, waits while the daemon is gone.
    void clientChanged(AvahiClient *client, BonjourDaemonState state) {
        if (state == BonjourDaemonState::running) {
            // A state change and the deferred first report from `browse` can both say running; the
            // second must not create another browser.
            if (!m_browser)
                attach(client);
            return;
        }
        // The results are dropped before the state changes, so listeners of stateChanged already
        // see an empty list.
        detach();
        clearResults();
        setState(state == BonjourDaemonState::notRunning ? BonjourBrowserState::waiting : BonjourBrowserState::failed,
                 noDaemonText);
    }

private:
    void attach(AvahiClient *client) {
        // IPv4 only, on every interface, in the default domain.
        m_browser = avahi_service_browser_new(client, AVAHI_IF_UNSPEC, AVAHI_PROTO_INET, type().toUtf8().constData(),
                                              nullptr, AvahiLookupFlags(0), &AvahiBrowser::event, this);
        if (m_browser)
            setState(BonjourBrowserState::ready);
        else
            setState(BonjourBrowserState::failed, avahiErrorText(client));
    }
    void detach() {
        if (m_browser)
            avahi_service_browser_free(m_browser);
        m_browser = nullptr;
    }

    static void event(AvahiServiceBrowser *browser, AvahiIfIndex interface, AvahiProtocol, AvahiBrowserEvent event,
                      const char *name, const char *type, const char *domain, AvahiLookupResultFlags, void *userdata) {
        auto *self = static_cast<AvahiBrowser *>(userdata);
        switch (event) {
        case AVAHI_BROWSER_NEW:
            self->addResult({QString::fromUtf8(name), QString::fromUtf8(type), QString::fromUtf8(domain), interface});
            break;
        case AVAHI_BROWSER_REMOVE:
            self->removeResult(
                {QString::fromUtf8(name), QString::fromUtf8(type), QString::fromUtf8(domain), interface});
            break;
        case AVAHI_BROWSER_FAILURE:
            self->detach();
            self->setState(BonjourBrowserState::failed, avahiErrorText(avahi_service_browser_get_client(browser)));
            break;
        // These mark the end of a batch of answers; the browser stays ready and keeps reporting.
        case AVAHI_BROWSER_ALL_FOR_NOW:
        case AVAHI_BROWSER_CACHE_EXHAUSTED: break;
        }
    }

    AvahiBonjour *m_owner;
    AvahiServiceBrowser *m_browser = nullptr;
};

// One resolver in the daemon; the answer or the failure is reported once, from the event loop.
class AvahiResolution : public BonjourResolution {
public:
    AvahiResolution(AvahiBonjour &owner, const BonjourService &service) : m_owner(&owner) {
        owner.m_resolutions.insert(this);
        if (owner.m_client && owner.m_state == BonjourDaemonState::running)
            m_resolver =
                avahi_service_resolver_new(owner.m_client, service.interfaceIndex, AVAHI_PROTO_INET,
                                           service.name.toUtf8().constData(), service.type.toUtf8().constData(),
                                           service.domain.isEmpty() ? nullptr : service.domain.toUtf8().constData(),
                                           AVAHI_PROTO_INET, AvahiLookupFlags(0), &AvahiResolution::event, this);
        // Covers both a client that is not running and a resolver that Avahi refused. Reported
        // later, so that the caller can connect to the failed signal first.
        if (!m_resolver)
            failLater(owner.m_client && owner.m_state == BonjourDaemonState::running ? avahiErrorText(owner.m_client)
                                                                                     : noDaemonText);
    }
    ~AvahiResolution() override { cancel(); }

    void cancel() override {
        if (m_resolver)
            avahi_service_resolver_free(m_resolver);
        m_resolver = nullptr;
        if (m_owner)
            m_owner->m_resolutions.remove(this);
        m_owner = nullptr;
    }

    // The client went away: the daemon freed nothing of ours yet, but no answer will come.
    void clientLost() {
        // No resolver means that a failure is already queued, so it is not reported twice.
        if (!m_resolver)
            return;
        avahi_service_resolver_free(m_resolver);
        m_resolver = nullptr;
        failLater(noDaemonText);
    }

private:
    void failLater(const QString &error) {
        // Tied to this object, so the call is dropped if the object is deleted first; a cancel in
        // between clears m_owner and silences it too.
        QTimer::singleShot(0, this, [this, error] {
            if (m_owner) {
                cancel();
                emit failed(error);
            }
        });
    }

    static void event(AvahiServiceResolver *resolver, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event,
                      const char *, const char *, const char *, const char *, const AvahiAddress *address,
                      uint16_t port, AvahiStringList *txt, AvahiLookupResultFlags, void *userdata) {
        auto *self = static_cast<AvahiResolution *>(userdata);
        if (event != AVAHI_RESOLVER_FOUND) {
            // Read before cancel frees the resolver it is asked from.
            const QString error = avahiErrorText(avahi_service_resolver_get_client(resolver));
            self->cancel();
            emit self->failed(error);
            return;
        }
        BonjourResolved result;
        result.port = port;
        if (address) {
            char text[AVAHI_ADDRESS_STR_MAX];
            result.address = QHostAddress(QString::fromLatin1(avahi_address_snprint(text, sizeof text, address)));
        }
        for (AvahiStringList *item = txt; item; item = avahi_string_list_get_next(item)) {
            char *key = nullptr;
            char *value = nullptr;
            // 0 means success. An entry without "=" has a null value and is kept with a null
            // string. Both parts are allocated by Avahi and go back through avahi_free.
            if (avahi_string_list_get_pair(item, &key, &value, nullptr) == 0) {
                result.txt.insert(QString::fromUtf8(key), value ? QString::fromUtf8(value) : QString());
                avahi_free(key);
                avahi_free(value);
            }
        }
        // Cancelled only now, because address and txt belong to the resolver's event and had to be
        // copied first. Nothing of this object is used after the emit.
        self->cancel();
        emit self->resolved(result);
    }

    AvahiBonjour *m_owner;
    AvahiServiceResolver *m_resolver = nullptr;
};

// connectClient runs in the body, with the members initialised, because avahi_client_new can call
// handleClientState before it returns.
AvahiBonjour::AvahiBonjour() : m_poll(makeQtPoll()) { connectClient(); }

AvahiBonjour::~AvahiBonjour() {
    // Works on a copy, since cancel removes the browser from m_browsers. Cancel also clears the
    // browser's owner, so a browser outliving this object does not reach back into it.
    for (AvahiBrowser *browser : QSet(m_browsers))
        browser->cancel();
    for (AvahiResolution *resolution : QSet(m_resolutions))
        resolution->cancel();
    // m_poll is destroyed only after this body, so the client can still release its watches and
    // timeouts through it.
    if (m_client)
        avahi_client_free(m_client);
}

BonjourDaemonState AvahiBonjour::daemonState() const { return m_state; }

BonjourBrowserPtr AvahiBonjour::browse(const QString &type) {
    // Tries again if no client could be created before; with a client in place it does nothing.
    connectClient();
    auto *browser = new AvahiBrowser(*this, type);
    const BonjourDaemonState state = m_state;
    // Reported from the event loop, once the caller has connected to the browser's signals.
    QTimer::singleShot(0, browser, [this, browser, state] { browser->clientChanged(m_client, state); });
    return BonjourBrowserPtr(browser);
}

BonjourResolutionPtr AvahiBonjour::resolve(const BonjourService &service) {
    connectClient();
    return BonjourResolutionPtr(new AvahiResolution(*this, service));
}

void AvahiBonjour::connectClient() {
    if (m_client)
        return;
    int error = 0;
    // With AVAHI_CLIENT_NO_FAIL the client is created even while no daemon runs and waits for one
    // in the connecting state, so null means another failure.
    m_client = avahi_client_new(
        m_poll.get(), AVAHI_CLIENT_NO_FAIL,
        [](AvahiClient *client, AvahiClientState state, void *userdata) {
            static_cast<AvahiBonjour *>(userdata)->handleClientState(client, state);
        },
        this, &error);
    if (!m_client)
        m_state = BonjourDaemonState::failed;
}

// May run inside avahi_client_new, while m_client is still null, so the client is taken from the
// argument.
void AvahiBonjour::handleClientState(AvahiClient *client, int state) {
    switch (state) {
    case AVAHI_CLIENT_S_RUNNING: m_state = BonjourDaemonState::running; break;
    case AVAHI_CLIENT_S_REGISTERING:
    case AVAHI_CLIENT_S_COLLISION: return; // the host name is being settled; browsing goes on
    case AVAHI_CLIENT_CONNECTING: m_state = BonjourDaemonState::notRunning; break;
    case AVAHI_CLIENT_FAILURE:
        m_state = BonjourDaemonState::notRunning;
        // The daemon went away: start over with a client that waits for it to return.
        QTimer::singleShot(0, [this] {
            // Deferred because Avahi is still inside this client's callback; by now the loops
            // below have made the browsers and resolutions they reached let go of it.
            dropClient();
            connectClient();
        });
        break;
    }
    for (AvahiBrowser *browser : QSet(m_browsers))
        browser->clientChanged(client, m_state);
    if (m_state != BonjourDaemonState::running)
        for (AvahiResolution *resolution : QSet(m_resolutions))
            resolution->clientLost();
}

void AvahiBonjour::dropClient() {
    if (!m_client)
        return;
    avahi_client_free(m_client);
    m_client = nullptr;
}

} // namespace halvorane
