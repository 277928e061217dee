#pragma once
// The one running copy of the program in a user session: a lock file in the session's runtime
// folder ($XDG_RUNTIME_DIR), held with flock for the life of the process. The kernel lets go of it
// when the process ends, however it ends, so a crashed copy leaves nothing stale behind.

#include <QString>

namespace halvorane {

class InstanceLock {
public:
    enum class Result { acquired, heldElsewhere, unavailable };

    // A lock on the file `name` in the runtime folder; nothing is locked before `acquire`.
    explicit InstanceLock(const QString &name);
    ~InstanceLock();
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;

    // Takes the lock without waiting: `heldElsewhere` when another process holds it, `unavailable`
    // when the file cannot be opened or locked (`problem` then says why).
    Result acquire();

    const QString &path() const { return m_path; }
    const QString &problem() const { return m_problem; }

private:
    QString m_path;
    QString m_problem;
    int m_fd = -1;
};

} // namespace halvorane
