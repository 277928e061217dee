#pragma once
// Program-wide logging: a short English sentence on a named channel at one of three levels goes to
// the system log and, when the program runs from its bundle, to the rotating file "app.log".

#include <QString>
#include <optional>

namespace halvorane {

enum class LogLevel { debug, info, error };

// How log lines write a Boolean: "true" or "false".
QString logText(bool value);

namespace LogLevelInfo {
// The tag in the file: "DEBUG", "INFO", "ERROR".
QString rawValue(LogLevel level);
std::optional<LogLevel> fromRawValue(const QString &raw);
} // namespace LogLevelInfo

class LogChannel {
public:
    explicit LogChannel(QString category);

    const QString &category() const { return m_category; }

    void debug(const QString &message) const { log(LogLevel::debug, message); }
    void info(const QString &message) const { log(LogLevel::info, message); }
    void error(const QString &message) const { log(LogLevel::error, message); }
    // Never fails and never waits for the file (but for the very first call, which opens it).
    void log(LogLevel level, const QString &message) const;

    // The channels of the application core ("app") and of the user interface ("ui").
    static const LogChannel &app();
    static const LogChannel &ui();

    // The system-log subsystem: the main bundle's identifier, else "Halvorane"; fixed on first use.
    static const QString &subsystem();

private:
    QString m_category;
};

} // namespace halvorane
