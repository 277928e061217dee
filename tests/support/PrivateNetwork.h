#pragma once
// Tests that send multicast run only where loopback is the one interface (the namespace that
// private-netns.sh makes); elsewhere they skip, so nothing leaves the machine. Tests of a TV wired
// straight to the computer run in the two namespaces of link-local-netns.sh.

#include <QString>
#include <functional>

namespace halvorane::test {

bool inPrivateNetwork();
inline const char *privateNetworkReason() {
    return "needs a private network namespace (run through tests/support/private-netns.sh)";
}
// Runs `ip` with the arguments inside the private namespace (or either side of the wired one);
// true on success.
bool runIp(const QStringList &arguments);

// The wired network of link-local-netns.sh: this side's veth-app and the TV's veth-tv, with no
// default route on either side.
inline constexpr auto appLinkAddress = "169.254.77.1";
inline constexpr auto tvLinkAddress = "169.254.77.2";
// Whether this thread is on one side of that network (and the TV's side can be entered).
bool onLinkLocalNetwork();
// Runs `work` with this thread on the TV's side: the sockets it opens and the processes it starts
// live there. False when there is no TV side to enter.
bool onTVSide(const std::function<void()> &work);

} // namespace halvorane::test

#define REQUIRE_PRIVATE_NETWORK()                                                                                      \
    do {                                                                                                               \
        if (!halvorane::test::inPrivateNetwork())                                                                      \
            QSKIP(halvorane::test::privateNetworkReason());                                                            \
    } while (false)
