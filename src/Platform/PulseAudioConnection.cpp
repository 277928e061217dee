/*
 * Holds one libpulse context at a time and replaces it when it fails. connectToServer makes the
 * context, and stateChanged turns its progress into the ready or the failed callback. A failure
 * goes through fail, which starts the one-shot timer; the timer drops the old context and connects
 * again. The static probe shares nothing with this state.
 */
#include "Platform/PulseAudioConnection.h"

#include <QDeadlineTimer>
#include <algorithm>
#include <utility>

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/glib-mainloop.h>
#include <pulse/mainloop.h>
#include <pulse/subscribe.h>

namespace halvorane {

// The name is kept as a pointer and read again at each retry, so the string must outlive the
// connection. The failed callback can run before this constructor returns, when the first try
// fails at once.
PulseAudioConnection::PulseAudioConnection(const char *name, std::chrono::milliseconds retryInterval, Ready ready,
                                           Failed failed)
    : m_name(name), m_ready(std::move(ready)), m_failed(std::move(failed)) {
    m_loop = pa_glib_mainloop_new(nullptr);
    m_retry.setSingleShot(true);
    m_retry.setInterval(retryInterval);
    QObject::connect(&m_retry, &QTimer::timeout, &m_retry, [this] {
        dropContext();
        connectToServer();
    });
    connectToServer();
}

PulseAudioConnection::~PulseAudioConnection() {
    m_retry.stop();
    dropContext();
    pa_glib_mainloop_free(m_loop);
}

void PulseAudioConnection::connectToServer() {
    m_context = pa_context_new(pa_glib_mainloop_get_api(m_loop), m_name);
    if (!m_context) {
        fail(QString::fromUtf8(pa_strerror(PA_ERR_INTERNAL)));
        return;
    }
    pa_context_set_state_callback(m_context, stateChanged, this);
    // A connection that fails at once without changing the context's state is failed here.
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 &&
        pa_context_get_state(m_context) != PA_CONTEXT_FAILED)
        fail(QString::fromUtf8(pa_strerror(pa_context_errno(m_context))));
}

void PulseAudioConnection::dropContext() {
    if (!m_context)
        return;
    // The callbacks go first, so the disconnect does not come back through stateChanged as a
    // failure and start another retry.
    pa_context_set_state_callback(m_context, nullptr, nullptr);
    pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
    pa_context_disconnect(m_context);
    pa_context_unref(m_context);
    m_context = nullptr;
}

void PulseAudioConnection::stateChanged(pa_context *context, void *self) {
    auto *connection = static_cast<PulseAudioConnection *>(self);
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
        // Set before the callback, so context() already gives the context while m_ready runs.
        connection->m_connected = true;
        connection->m_ready(context);
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED: connection->fail(QString::fromUtf8(pa_strerror(pa_context_errno(context)))); break;
    default: break;
    }
}

// The failed context is not dropped here, because this can run inside its own state callback; the
// timer drops it later.
void PulseAudioConnection::fail(const QString &reason) {
    const bool wasConnected = std::exchange(m_connected, false);
    m_retry.start();
    m_failed(wasConnected, reason);
}

bool PulseAudioConnection::serverAnswers(std::chrono::milliseconds timeout) {
    pa_mainloop *loop = pa_mainloop_new();
    pa_context *context = pa_context_new(pa_mainloop_get_api(loop), "Halvorane probe");
    bool answers = false;
    if (context && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        const QDeadlineTimer deadline(timeout);
        // Each pass waits at most for what is left of the deadline, in microseconds: 250 ms left
        // gives 250000, and nothing left still gives 1000.
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(context);
            answers = state == PA_CONTEXT_READY;
            if (answers || !PA_CONTEXT_IS_GOOD(state) || deadline.hasExpired())
                break;
            // One bounded wait of the probe's own loop for the server's next answer.
            pa_mainloop_prepare(loop, int(std::max<qint64>(1, deadline.remainingTime()) * 1000));
            pa_mainloop_poll(loop);
            pa_mainloop_dispatch(loop);
        }
    }
    // The context uses the loop's API, so it goes before the loop.
    if (context) {
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
    pa_mainloop_free(loop);
    return answers;
}

} // namespace halvorane
