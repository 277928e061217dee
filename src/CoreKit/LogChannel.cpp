/*
 * Sends a message to two destinations: the system log, if it accepts the level, and the shared
 * file sink, which decides for itself whether it is enabled. The level is translated separately
 * for the two, by systemLogType() and by LogLevelInfo::rawValue(), so a new level needs a case in
 * both.
 */
#include "CoreKit/LogChannel.h"

#include "CoreKit/FileLogSink.h"
#include "Platform/Bundle.h"
#include "Platform/SystemLog.h"

namespace halvorane {

QString logText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

QString LogLevelInfo::rawValue(LogLevel level) {
    switch (level) {
    case LogLevel::debug: return QStringLiteral("DEBUG");
    case LogLevel::info: return QStringLiteral("INFO");
    case LogLevel::error: return QStringLiteral("ERROR");
    }
    return {};
}

std::optional<LogLevel> LogLevelInfo::fromRawValue(const QString &raw) {
    // Compares with rawValue(), so case counts: "INFO" is found, "info" is not. A new level must
    // be added to this list too.
    for (LogLevel level : {LogLevel::debug, LogLevel::info, LogLevel::error})
        if (rawValue(level) == raw)
            return level;
    return std::nullopt;
}

namespace {

SystemLog::Type systemLogType(LogLevel level) {
    switch (level) {
    case LogLevel::debug: return SystemLog::Type::debug;
    case LogLevel::info: return SystemLog::Type::info;
    case LogLevel::error: return SystemLog::Type::error;
    }
    return SystemLog::Type::info;
}

} // namespace

// Fixes the shared subsystem while the channel is made, so the bundle is not first looked up in
// log().
LogChannel::LogChannel(QString category) : m_category(std::move(category)) { subsystem(); }

const QString &LogChannel::subsystem() {
    static const QString value = Bundle::main().bundleIdentifier().value_or(QStringLiteral("Halvorane"));
    return value;
}

void LogChannel::log(LogLevel level, const QString &message) const {
    SystemLog &systemLog = SystemLog::shared();
    const SystemLog::Type type = systemLogType(level);
    if (systemLog.isEnabled(type))
        systemLog.write(type, subsystem(), m_category, message);
    FileLogSink::shared().write(level, m_category, message);
}

const LogChannel &LogChannel::app() {
    static const LogChannel channel(QStringLiteral("app"));
    return channel;
}

const LogChannel &LogChannel::ui() {
    static const LogChannel channel(QStringLiteral("ui"));
    return channel;
}

} // namespace halvorane
