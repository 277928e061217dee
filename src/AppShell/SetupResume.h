#pragma once
// Whether set-up goes on at its volume-keys step at the next launch: set-up marks it just before
// it sends the user to grant the key-tap permission and clears it when it moves on from that step;
// every launch reads and clears it.

namespace halvorane {

class UserDefaults;

class SetupResume {
public:
    static constexpr auto awaitsVolumeKeyPermissionKey = "setupAwaitsVolumeKeyPermission";

    explicit SetupResume(UserDefaults &defaults) : m_defaults(defaults) {}

    void setAwaitsVolumeKeyPermission(bool awaits);
    // The mark (absent reads as false), cleared whatever it was.
    bool takeAwaitsVolumeKeyPermission();

private:
    UserDefaults &m_defaults;
};

} // namespace halvorane
