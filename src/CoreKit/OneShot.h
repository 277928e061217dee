#pragma once
// A wait that one party ends exactly once, with a value or an error, and that a coroutine awaits
// (`co_await shot.future()`). Later attempts to end it are ignored, so whoever removes it from a
// table first decides its outcome. The waiting coroutine resumes from the event loop, never inside
// the call that ended the wait.

#include <QFuture>
#include <QPromise>
#include <exception>
#include <stdexcept>

namespace halvorane {

template <typename T>
class OneShot {
public:
    OneShot() { m_promise.start(); }
    OneShot(const OneShot &) = delete;
    OneShot &operator=(const OneShot &) = delete;
    // A wait nobody ended fails rather than leaving its waiter with no result.
    ~OneShot() { fail(std::make_exception_ptr(std::runtime_error("wait abandoned"))); }

    QFuture<T> future() { return m_promise.future(); }
    bool isDone() const { return m_done; }

    template <typename... Value>
    bool succeed(Value &&...value) {
        if (m_done)
            return false;
        m_done = true;
        if constexpr (sizeof...(Value) > 0)
            m_promise.addResult(std::forward<Value>(value)...);
        m_promise.finish();
        return true;
    }

    bool fail(std::exception_ptr error) {
        if (m_done)
            return false;
        m_done = true;
        m_promise.setException(std::move(error));
        m_promise.finish();
        return true;
    }

private:
    QPromise<T> m_promise;
    bool m_done = false;
};

} // namespace halvorane
