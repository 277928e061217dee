#pragma once
// The tests' one way to run a task: `await` runs it to its end in a nested event loop and hands
// back its value or rethrows its error (QCoro::waitFor never returns when the task throws);
// `RunningTask` runs it beside the test, which waits for other things meanwhile. The helpers below
// turn that outcome into something a test can compare.

#include "Platform/Error.h"

#include <QCoroTask>
#include <QDebug>
#include <QEventLoop>
#include <exception>
#include <optional>
#include <type_traits>

namespace halvorane::test {

namespace detail {

template <typename T>
using Outcome = std::conditional_t<std::is_void_v<T>, bool, std::optional<T>>;

template <typename T>
QCoro::Task<> runToEnd(QCoro::Task<T> task, Outcome<T> *outcome, std::exception_ptr *error, QEventLoop *loop) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            *outcome = true;
        } else {
            *outcome = co_await std::move(task);
        }
    } catch (...) {
        *error = std::current_exception();
    }
    if (loop)
        loop->quit();
}

} // namespace detail

template <typename T>
T await(QCoro::Task<T> task) {
    QEventLoop loop;
    detail::Outcome<T> outcome{};
    std::exception_ptr error;
    QCoro::Task<> running = detail::runToEnd(std::move(task), &outcome, &error, &loop);
    if (!running.isReady())
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome);
}

// A task that runs on while the test goes on: `ended()` turns true once it has ended, and rethrows
// the error it ended with. It must outlive the task.
template <typename T = void>
class RunningTask {
public:
    explicit RunningTask(QCoro::Task<T> task)
        : m_running(detail::runToEnd(std::move(task), &m_outcome, &m_error, nullptr)) {}
    RunningTask(const RunningTask &) = delete;
    RunningTask &operator=(const RunningTask &) = delete;

    bool ended() const {
        if (m_error)
            std::rethrow_exception(m_error);
        return bool(m_outcome);
    }

private:
    detail::Outcome<T> m_outcome{};
    std::exception_ptr m_error;
    QCoro::Task<> m_running; // last: it may end at once, writing the two above
};

// The error of type E the task ended with; none when it succeeded or ended otherwise.
template <typename E = Error, typename T>
std::optional<E> failureOf(QCoro::Task<T> task) {
    try {
        await(std::move(task));
    } catch (const E &error) {
        return error;
    } catch (const std::exception &other) {
        qWarning() << "the task ended with another error:" << other.what();
    }
    return std::nullopt;
}

// The task's result; none (with a warning naming the error) when it failed.
template <typename T>
std::optional<T> resultOf(QCoro::Task<T> task) {
    try {
        return await(std::move(task));
    } catch (const std::exception &error) {
        qWarning() << "the task failed:" << error.what();
    }
    return std::nullopt;
}

// Whether the task ended without an error.
inline bool completes(QCoro::Task<> task) {
    try {
        await(std::move(task));
        return true;
    } catch (const std::exception &error) {
        qWarning() << "the task failed:" << error.what();
    }
    return false;
}

} // namespace halvorane::test
