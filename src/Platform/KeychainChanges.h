#pragma once
// Tells when the desktop's secret store may answer otherwise than it did: the Secret Service's bus
// name gets a new owner (a keyring started or restarted) or one of its collections changes (is
// unlocked). Main thread; without a session bus it never tells.

#include <QObject>

namespace halvorane {

class KeychainChanges : public QObject {
    Q_OBJECT
public:
    // The process-wide watch, made on first use.
    static KeychainChanges &shared();

signals:
    void changed();

private:
    KeychainChanges();
};

} // namespace halvorane
