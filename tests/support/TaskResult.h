#pragma once
// Running a coroutine to its end inside a test. QCoro::waitFor never returns when the task throws,
// so these helpers catch inside the coroutine and report the outcome instead.

#include "Platform/Error.h"

#include <QCoroTask>
#include <QDebug>
#include <optional>

namespace halvorane::test {

// The error of type E the task ended with; none when it succeeded or ended otherwise.
template <typename E = Error, typename T>
std::optional<E> failureOf(QCoro::Task<T> task) {
    std::optional<E> failure;
    auto run = [](QCoro::Task<T> task, std::optional<E> &failure) -> QCoro::Task<> {
        try {
            co_await std::move(task);
        } catch (const E &error) {
            failure = error;
        } catch (const std::exception &other) {
            qWarning() << "the task ended with another error:" << other.what();
        }
    };
    QCoro::waitFor(run(std::move(task), failure));
    return failure;
}

// The task's result; none (with a warning naming the error) when it failed.
template <typename T>
std::optional<T> resultOf(QCoro::Task<T> task) {
    std::optional<T> result;
    auto run = [](QCoro::Task<T> task, std::optional<T> &result) -> QCoro::Task<> {
        try {
            result = co_await std::move(task);
        } catch (const std::exception &error) {
            qWarning() << "the task failed:" << error.what();
        }
    };
    QCoro::waitFor(run(std::move(task), result));
    return result;
}

// Whether the task ended without an error.
inline bool completes(QCoro::Task<> task) {
    bool completed = false;
    auto run = [](QCoro::Task<> task, bool &completed) -> QCoro::Task<> {
        try {
            co_await std::move(task);
            completed = true;
        } catch (const std::exception &error) {
            qWarning() << "the task failed:" << error.what();
        }
    };
    QCoro::waitFor(run(std::move(task), completed));
    return completed;
}

} // namespace halvorane::test
