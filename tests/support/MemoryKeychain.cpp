/*
 * Keeps secrets in a hash keyed by the pair of service and account, with one mutex held through
 * each method. Lookups, additions and removals check the set failure status first, so a failing
 * call leaves the items untouched and they are found again once the status is back to success.
 */
#include "support/MemoryKeychain.h"

namespace halvorane::test {

Keychain::Lookup MemoryKeychain::find(const QString &service, const QString &account) {
    const QMutexLocker locker(&m_mutex);
    if (m_failure != success)
        return {m_failure, std::nullopt, QStringLiteral("memory-keychain: the failure the test set")};
    const auto item = m_items.constFind({service, account});
    if (item == m_items.cend())
        return {itemNotFound, std::nullopt, QString()};
    return {success, *item, QString()};
}

int MemoryKeychain::add(const QString &service, const QString &account, const QByteArray &secret) {
    const QMutexLocker locker(&m_mutex);
    if (m_failure != success)
        return m_failure;
    // Adding the same pair again replaces its secret and still answers success; there is no
    // duplicate status.
    m_items.insert({service, account}, secret);
    return success;
}

int MemoryKeychain::remove(const QString &service, const QString &account) {
    const QMutexLocker locker(&m_mutex);
    if (m_failure != success)
        return m_failure;
    // A second removal of the same pair answers itemNotFound.
    return m_items.remove({service, account}) ? success : itemNotFound;
}

void MemoryKeychain::setFailure(int status) {
    const QMutexLocker locker(&m_mutex);
    m_failure = status;
}

// Counts even while a failure is set.
int MemoryKeychain::itemCount() const {
    const QMutexLocker locker(&m_mutex);
    return static_cast<int>(m_items.size());
}

} // namespace halvorane::test
