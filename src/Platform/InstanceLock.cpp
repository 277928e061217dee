/*
 * Holds an exclusive flock through one descriptor, opened at the first `acquire` and closed by the
 * destructor, which releases the lock; the file itself stays.
 */
#include "Platform/InstanceLock.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace halvorane {

InstanceLock::InstanceLock(const QString &name) {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!folder.isEmpty())
        m_path = QDir(folder).filePath(name);
}

InstanceLock::~InstanceLock() {
    if (m_fd >= 0)
        ::close(m_fd);
}

InstanceLock::Result InstanceLock::acquire() {
    if (m_path.isEmpty()) {
        m_problem = QStringLiteral("no runtime folder");
        return Result::unavailable;
    }
    // Kept after a failed lock, so a later call retries on the same descriptor, and a call while
    // holding the lock succeeds again. O_CLOEXEC keeps a program started from this one from
    // inheriting the descriptor and with it the lock.
    if (m_fd < 0)
        m_fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0) {
        m_problem = qt_error_string(errno);
        return Result::unavailable;
    }
    if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0)
        return Result::acquired;
    if (errno == EWOULDBLOCK)
        return Result::heldElsewhere;
    m_problem = qt_error_string(errno);
    return Result::unavailable;
}

} // namespace halvorane
