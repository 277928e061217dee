#pragma once
// The compatibility report: a plain-text account of this computer, the chosen TV and what answers
// on the local network (a network scan and a Bonjour scan, side by side), with the last error
// lines of the log, for the user to copy or send to support. Built on the main thread; never fails.

#include "TVKit/BonjourScan.h"
#include "TVKit/NetworkTVScan.h"

#include <QCoroTask>
#include <QDateTime>
#include <QStringList>
#include <chrono>
#include <functional>

namespace halvorane {

class AppServices;
class FileLogSink;
class TVStore;

// Where the report's findings come from: the system's own unless a test hands in others.
struct CompatibilityReportSources {
    using NetworkScan = std::function<QCoro::Task<QList<NetworkTVScan::Host>>()>;
    using BonjourServiceScan = std::function<QCoro::Task<QList<BonjourScan::Service>>(std::chrono::milliseconds)>;

    NetworkScan scanNetwork;        // `NetworkTVScan::scan` when empty
    BonjourServiceScan scanBonjour; // `BonjourScan::run` when empty
    // The firmware's name of the machine, read for the "Computer:" line.
    QString machineModelFile = QStringLiteral("/sys/devices/virtual/dmi/id/product_name");
    // The operating system's name, version and build; this system's when empty.
    QString operatingSystem;
    FileLogSink *logFile = nullptr; // the program's log file when none
    std::function<QDateTime()> now; // the clock when empty
};

// Logs its start and end on "ui"; takes at least the 3 s of the Bonjour scan.
QCoro::Task<QString> buildCompatibilityReport(AppServices *services, CompatibilityReportSources sources = {});

// The five lines under "## This Computer".
QStringList thisMacReportLines(AppServices &services, const CompatibilityReportSources &sources = {});
// The machine's model name from the firmware file: the text before the first zero byte, trimmed;
// "?" when the file cannot be read or holds nothing.
QString macModelIdentifier(const QString &modelFile = CompatibilityReportSources().machineModelFile);
// This system's name and version with its kernel, as the "Computer:" line shows them.
QString operatingSystemVersionString();
// The lines under "## Selected TV".
QStringList selectedTVReportLines(const TVStore &store);
// The last 10 error lines of the current log file, oldest first, each with its tokens and keys
// redacted; "Log unreadable." when the file cannot be read. Flushes the file first.
QStringList recentErrorLines(FileLogSink &logFile);
// A log line with the values of tokens and keys (`token=…`, `"client-key":"…"`, `X-Auth-PSK: …`)
// replaced, so the report never carries a secret.
QString redactedLogLine(QString line);

} // namespace halvorane
