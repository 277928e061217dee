#pragma once
// A login-item service whose status and failures the test sets, counting the calls made to it.

#include "Platform/Error.h"
#include "Platform/LoginItems.h"

#include <optional>

namespace halvorane::test {

class FakeLoginItems : public LoginItems {
public:
    LoginItemStatus currentStatus = LoginItemStatus::notRegistered;
    // The status a successful register or unregister leaves.
    LoginItemStatus statusAfterRegister = LoginItemStatus::enabled;
    LoginItemStatus statusAfterUnregister = LoginItemStatus::notRegistered;
    std::optional<LoginItemError> failure;
    int registerCalls = 0;
    int unregisterCalls = 0;

    LoginItemStatus status() const override { return currentStatus; }
    void registerApp() override {
        ++registerCalls;
        change(statusAfterRegister);
    }
    void unregisterApp() override {
        ++unregisterCalls;
        change(statusAfterUnregister);
    }

private:
    void change(LoginItemStatus next) {
        if (failure)
            raise(*failure);
        currentStatus = next;
    }
};

} // namespace halvorane::test
