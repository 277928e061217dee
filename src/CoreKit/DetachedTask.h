#pragma once
// Starting a coroutine that nobody awaits (a detached task), bound to its owner.
//
// The member starts at once, as a call would, runs until its first wait and then finishes on its
// own. Its owner may be destroyed meanwhile: a QObject owner is checked by the member itself (a
// QPointer taken at its start, tested after every wait, and nothing of the owner touched once it is
// gone); a shared owner is kept alive by the task until it has ended. Parameters are values, never
// references, as everywhere in coroutines (a reference would dangle after the first wait). What
// the task returns, or the error it ends with, is dropped.

#include <QCoroTask>
#include <QObject>
#include <memory>
#include <type_traits>

namespace halvorane {

namespace detail {

template <typename... Params>
inline constexpr bool takesValues = (!std::is_reference_v<Params> && ...);

template <typename Owner, typename Result>
QCoro::Task<> keepingAlive([[maybe_unused]] std::shared_ptr<Owner> owner, QCoro::Task<Result> task) {
    co_await std::move(task);
}

} // namespace detail

template <typename Owner, typename Result, typename... Params, typename... Args>
void startDetached(std::type_identity_t<Owner> *owner, QCoro::Task<Result> (Owner::*member)(Params...),
                   Args &&...args) {
    static_assert(std::is_base_of_v<QObject, Owner>, "the owner of a detached member is a QObject it can check");
    static_assert(detail::takesValues<Params...>, "a detached coroutine takes its parameters by value");
    QCoro::Task<Result> running = (owner->*member)(std::forward<Args>(args)...);
    Q_UNUSED(running); // finishes on its own once this handle is gone
}

template <typename Owner, typename Result, typename... Params, typename... Args>
void startDetached(std::shared_ptr<std::type_identity_t<Owner>> owner, QCoro::Task<Result> (Owner::*member)(Params...),
                   Args &&...args) {
    static_assert(detail::takesValues<Params...>, "a detached coroutine takes its parameters by value");
    Owner &started = *owner;
    QCoro::Task<> running = detail::keepingAlive(std::move(owner), (started.*member)(std::forward<Args>(args)...));
    Q_UNUSED(running);
}

} // namespace halvorane
