#pragma once
// A keychain held in memory, for tests that must not touch the desktop's secret store. A failure
// status can be set to make every call fail with it.

#include "Platform/Keychain.h"

#include <QHash>
#include <QMutex>
#include <QPair>

namespace halvorane::test {

class MemoryKeychain : public Keychain {
public:
    Lookup find(const QString &service, const QString &account) override;
    int add(const QString &service, const QString &account, const QByteArray &secret) override;
    int remove(const QString &service, const QString &account) override;

    // Every call fails with this status until it is set back to `success`.
    void setFailure(int status);
    int itemCount() const;

private:
    mutable QMutex m_mutex;
    QHash<QPair<QString, QString>, QByteArray> m_items;
    int m_failure = success;
};

} // namespace halvorane::test
