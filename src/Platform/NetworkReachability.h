#pragma once
// Whether the computer has a usable network, as far as the desktop can tell. The system source
// follows QNetworkInformation where a backend (NetworkManager) exists; without one it always
// answers online, so nothing ever waits on a guess.

#include <QObject>

namespace halvorane {

class NetworkReachability : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool isOnline() const = 0;

    // The desktop's reachability, made on first use (main thread).
    static NetworkReachability &system();

signals:
    void changed();
};

} // namespace halvorane
