#pragma once
// Tests that send multicast run only where loopback is the one interface (the namespace that
// private-netns.sh makes); elsewhere they skip, so nothing leaves the machine.

#include <QString>

namespace halvorane::test {

bool inPrivateNetwork();
inline const char *privateNetworkReason() {
    return "needs a private network namespace (run through tests/support/private-netns.sh)";
}
// Runs `ip` with the arguments inside the private namespace; true on success.
bool runIp(const QStringList &arguments);

} // namespace halvorane::test

#define REQUIRE_PRIVATE_NETWORK()                                                                                      \
    do {                                                                                                               \
        if (!halvorane::test::inPrivateNetwork())                                                                      \
            QSKIP(halvorane::test::privateNetworkReason());                                                            \
    } while (false)
