/*
 * Tells from the interface list, and for the wired network also from an environment variable,
 * whether the tests run in a network of their own. Running `ip` depends on those checks, while
 * work for the TV's side runs with the calling thread moved into the other namespace and back.
 */
#include "support/PrivateNetwork.h"

#include <QNetworkInterface>
#include <QProcess>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

namespace halvorane::test {

namespace {
const QStringList wiredInterfaces{QStringLiteral("veth-app"), QStringLiteral("veth-tv")};
} // namespace

bool inPrivateNetwork() {
    const auto interfaces = QNetworkInterface::allInterfaces();
    // An empty list would pass the loop below without showing that loopback is there.
    if (interfaces.isEmpty())
        return false;
    for (const QNetworkInterface &interface : interfaces)
        if (!(interface.flags() & QNetworkInterface::IsLoopBack))
            return false;
    return true;
}

// With the variable set, loopback and veth-app give true, loopback alone gives false, and a
// further eth0 gives false.
bool onLinkLocalNetwork() {
    if (qEnvironmentVariableIsEmpty("HALVORANE_TV_NETNS"))
        return false;
    bool wired = false;
    for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces()) {
        if (wiredInterfaces.contains(interface.name()))
            wired = true;
        else if (!(interface.flags() & QNetworkInterface::IsLoopBack))
            return false;
    }
    return wired;
}

bool onTVSide(const std::function<void()> &work) {
    const QByteArray path = qgetenv("HALVORANE_TV_NETNS");
    if (path.isEmpty())
        return false;
    // setns moves only the calling thread, so its own namespace is opened, before the move, as the
    // way back.
    const int own = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    const int tv = open(path.constData(), O_RDONLY | O_CLOEXEC);
    const bool entered = own >= 0 && tv >= 0 && setns(tv, CLONE_NEWNET) == 0;
    if (entered) {
        work();
        // Going on would leave later code on this thread in the wrong namespace, so the process
        // ends here.
        if (setns(own, CLONE_NEWNET) != 0)
            qFatal("cannot return from the TV's network namespace");
    }
    if (own >= 0)
        close(own);
    if (tv >= 0)
        close(tv);
    return entered;
}

bool runIp(const QStringList &arguments) {
    if (!inPrivateNetwork() && !onLinkLocalNetwork())
        return false;
    QProcess ip;
    ip.start(QStringLiteral("ip"), arguments);
    return ip.waitForFinished(5000) && ip.exitStatus() == QProcess::NormalExit && ip.exitCode() == 0;
}

} // namespace halvorane::test
