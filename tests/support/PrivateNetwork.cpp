#include "support/PrivateNetwork.h"

#include <QNetworkInterface>
#include <QProcess>

namespace halvorane::test {

bool inPrivateNetwork() {
    const auto interfaces = QNetworkInterface::allInterfaces();
    if (interfaces.isEmpty())
        return false;
    for (const QNetworkInterface &interface : interfaces)
        if (!(interface.flags() & QNetworkInterface::IsLoopBack))
            return false;
    return true;
}

bool runIp(const QStringList &arguments) {
    if (!inPrivateNetwork())
        return false;
    QProcess ip;
    ip.start(QStringLiteral("ip"), arguments);
    return ip.waitForFinished(5000) && ip.exitStatus() == QProcess::NormalExit && ip.exitCode() == 0;
}

} // namespace halvorane::test
