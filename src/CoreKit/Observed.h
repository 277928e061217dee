#pragma once
// The rule of observable models: a value equal to the stored one is kept silently; only a real
// change is stored and announced.

#include <utility>

namespace halvorane {

template <typename T, typename Notify>
bool updateObserved(T &field, T value, Notify &&notify) {
    if (field == value)
        return false;
    field = std::move(value);
    std::forward<Notify>(notify)();
    return true;
}

} // namespace halvorane
