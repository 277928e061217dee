#pragma once
// A libpulse context on the GLib main loop that Qt's event dispatcher runs, so every callback
// arrives on the main thread. A context that fails, or cannot connect at all, is dropped and made
// anew after the retry interval until a sound server answers.

#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>

struct pa_context;
struct pa_glib_mainloop;

namespace halvorane {

class PulseAudioConnection {
public:
    // Called once per connection when the context is ready.
    using Ready = std::function<void(pa_context *context)>;
    // Called at each failed try and when a ready context fails: whether it had been ready, and
    // the sound server's error text.
    using Failed = std::function<void(bool wasConnected, const QString &reason)>;

    // `name`: the client's name as the sound server lists it. Connects at once.
    PulseAudioConnection(const char *name, std::chrono::milliseconds retryInterval, Ready ready, Failed failed);
    ~PulseAudioConnection();
    PulseAudioConnection(const PulseAudioConnection &) = delete;
    PulseAudioConnection &operator=(const PulseAudioConnection &) = delete;

    // The ready context; null while no sound server answers.
    pa_context *context() const { return m_connected ? m_context : nullptr; }
    bool isConnected() const { return m_connected; }

    // Whether a sound server accepts a connection now, asked on a main loop of its own and given
    // up after `timeout`.
    static bool serverAnswers(std::chrono::milliseconds timeout);

private:
    static void stateChanged(pa_context *context, void *self);
    void connectToServer();
    void dropContext();
    void fail(const QString &reason);

    const char *m_name;
    Ready m_ready;
    Failed m_failed;
    pa_glib_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    bool m_connected = false;
    QTimer m_retry;
};

} // namespace halvorane
