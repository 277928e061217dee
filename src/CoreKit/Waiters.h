#pragma once
// Tasks that wait until their owner resumes them with a value, each exactly once: by
// `resumeAll`, by the wait's own time-out, or (with no value) when the owner is destroyed. Of
// competing events only the first resumes a waiter; later ones find it done. A resumption is
// posted to the event loop, so the owner never runs a waiter inside its own call, and a waiter
// checks its owner after the wait, as after every wait.
//
// Unlike awaiting a Qt signal, a waiter never sees two events: a signal emitted twice before the
// first delivery would resume one waiting coroutine twice.

#include "CoreKit/PreciseTimer.h"

#include <QCoreApplication>
#include <chrono>
#include <coroutine>
#include <memory>
#include <optional>
#include <vector>

namespace halvorane {

template <typename T>
class Waiters {
    struct Entry {
        std::coroutine_handle<> handle;
        std::optional<T> value;
        bool done = false;
    };

public:
    class Awaiter {
    public:
        Awaiter(Waiters *waiters, std::chrono::milliseconds timeout) : m_waiters(waiters), m_timeout(timeout) {}

        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) {
            m_entry->handle = handle;
            m_waiters->m_entries.push_back(m_entry);
            if (m_timeout.count() >= 0)
                PreciseTimer::singleShot(m_timeout, QCoreApplication::instance(), [entry = m_entry] {
                    if (!entry->done) {
                        entry->done = true;
                        entry->handle.resume();
                    }
                });
        }
        // The value it was resumed with; none after its time-out or its owner's end.
        std::optional<T> await_resume() { return std::move(m_entry->value); }

    private:
        Waiters *m_waiters;
        std::chrono::milliseconds m_timeout;
        std::shared_ptr<Entry> m_entry = std::make_shared<Entry>();
    };

    Waiters() = default;
    Waiters(const Waiters &) = delete;
    Waiters &operator=(const Waiters &) = delete;
    ~Waiters() { release(std::nullopt); }

    // A negative time-out waits for the owner alone.
    Awaiter wait(std::chrono::milliseconds timeout = std::chrono::milliseconds(-1)) {
        std::erase_if(m_entries, [](const std::shared_ptr<Entry> &entry) { return entry->done; });
        return Awaiter(this, timeout);
    }
    bool hasWaiters() const {
        for (const auto &entry : m_entries)
            if (!entry->done)
                return true;
        return false;
    }
    // Resumes every task waiting now; later ones wait for the next time.
    void resumeAll(T value) { release(std::optional<T>(std::move(value))); }

private:
    void release(const std::optional<T> &value) {
        const std::vector<std::shared_ptr<Entry>> entries = std::exchange(m_entries, {});
        for (const auto &entry : entries) {
            if (entry->done)
                continue;
            entry->done = true;
            entry->value = value;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [entry] { entry->handle.resume(); }, Qt::QueuedConnection);
        }
    }

    std::vector<std::shared_ptr<Entry>> m_entries;
};

} // namespace halvorane
