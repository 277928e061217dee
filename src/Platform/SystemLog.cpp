/*
 * Provides the process-wide log and its default writer, which tries journald first and syslog when
 * that send reports an error. `shared` returns the installed log or else a journal log built on
 * first need. `write` converts the texts to UTF-8 once and hands the same bytes to either route.
 */
#include "Platform/SystemLog.h"

#include <atomic>
#include <mutex>
#include <syslog.h>
#include <systemd/sd-journal.h>

namespace halvorane {

namespace {

std::atomic<SystemLog *> installed{nullptr};

int priority(SystemLog::Type type) {
    switch (type) {
    case SystemLog::Type::debug: return LOG_DEBUG;
    case SystemLog::Type::info: return LOG_INFO;
    case SystemLog::Type::error: return LOG_ERR;
    }
    return LOG_INFO;
}

void writeSyslog(int level, const QByteArray &subsystem, const QByteArray &category, const QByteArray &message) {
    // openlog keeps the identifier pointer, so it must outlive every later call.
    static std::once_flag opened;
    static QByteArray ident;
    // The first subsystem to arrive here stays the syslog identifier for later records.
    std::call_once(opened, [&] {
        ident = subsystem;
        openlog(ident.constData(), LOG_PID, LOG_USER);
    });
    // The message is an argument, not the format, so a "%" in it is printed as it stands.
    syslog(level, "[%s] %s", category.constData(), message.constData());
}

} // namespace

SystemLog &SystemLog::shared() {
    if (SystemLog *log = installed.load())
        return *log;
    static JournalSystemLog journal;
    return journal;
}

// The pointer is not owned: the log must outlive its use, and nullptr brings back the journal log.
void SystemLog::setShared(SystemLog *log) { installed.store(log); }

bool JournalSystemLog::isEnabled(Type type) const { return type != Type::debug; }

void JournalSystemLog::write(Type type, const QString &subsystem, const QString &category, const QString &message) {
    const QByteArray ident = subsystem.toUtf8();
    const QByteArray cat = category.toUtf8();
    const QByteArray text = message.toUtf8();
    const int level = priority(type);
    // The closing nullptr ends the variable argument list.
    const int result = sd_journal_send("MESSAGE=%s", text.constData(), "PRIORITY=%d", level, "SYSLOG_IDENTIFIER=%s",
                                       ident.constData(), "CATEGORY=%s", cat.constData(), nullptr);
    if (result < 0)
        writeSyslog(level, ident, cat, text);
}

} // namespace halvorane
