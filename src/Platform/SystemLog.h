#pragma once
// The system log: journald where it runs, syslog otherwise. A record carries the message, its
// priority, the subsystem (as the identifier) and the category.

#include <QString>

namespace halvorane {

class SystemLog {
public:
    enum class Type { debug, info, error };

    virtual ~SystemLog() = default;
    virtual bool isEnabled(Type type) const = 0;
    virtual void write(Type type, const QString &subsystem, const QString &category, const QString &message) = 0;

    // The process-wide system log; tests install a recording one before anything logs.
    static SystemLog &shared();
    static void setShared(SystemLog *log);
};

// journald through sd_journal_send, falling back to syslog when no journal socket answers.
// Debug records are not kept, as the desktop's log keeps none by default.
class JournalSystemLog : public SystemLog {
public:
    bool isEnabled(Type type) const override;
    void write(Type type, const QString &subsystem, const QString &category, const QString &message) override;
};

} // namespace halvorane
