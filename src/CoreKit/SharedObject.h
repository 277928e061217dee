#pragma once
// A QObject owned by shared pointers and deleted from the event loop. Its last owner may let it go
// inside one of its own signals (a task resuming on it), where deleting it at once is unsafe.

#include <QObject>
#include <memory>
#include <utility>

namespace halvorane {

template <typename T, typename... Args>
std::shared_ptr<T> makeSharedObject(Args &&...args) {
    static_assert(std::is_base_of_v<QObject, T>);
    return std::shared_ptr<T>(new T(std::forward<Args>(args)...), [](T *object) { object->deleteLater(); });
}

} // namespace halvorane
