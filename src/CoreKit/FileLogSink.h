#pragma once
// The process-wide writer of the log file. Lines are formatted on the caller's thread and appended
// in order by one worker thread; above 1 MiB the file is moved to "<name>.1.log" (one older copy).
// Both files and their folder are this user's only (0600, 0700). A file that cannot be opened is
// reported once, on standard error and in the system log.

#include "CoreKit/LogChannel.h"

#include <QString>
#include <QThreadPool>

namespace halvorane {

class FileLogSink {
public:
    static constexpr qint64 rotationSize = 1'048'576;

    FileLogSink(const QString &directory, const QString &name, bool isEnabled);
    ~FileLogSink();
    FileLogSink(const FileLogSink &) = delete;
    FileLogSink &operator=(const FileLogSink &) = delete;

    // Made on first use and never destroyed; enabled only when the main bundle is an ".app".
    static FileLogSink &shared();
    // "Logs/" plus the application name inside the user's Library folder (else the temporary folder).
    static QString logDirectory();

    const QString &fileURL() const { return m_fileURL; }
    bool isEnabled() const { return m_isEnabled; }

    // Returns at once; the line reaches the file in the order of the calls.
    void write(LogLevel level, const QString &category, const QString &message);
    // Returns when every line queued before the call is written and synchronised to disk.
    // Must not be called from the sink's own worker.
    void flush();

private:
    void append(const QByteArray &line);
    void open();
    void rotateIfNeeded();
    QString olderFileURL() const;
    void closeHandle();
    void reportOpenFailure(const QString &reason);

    QString m_fileURL;
    bool m_isEnabled;
    // Touched only by the worker (and by the constructor before the sink can be reached).
    int m_handle = -1;
    qint64 m_size = 0;
    bool m_reportedOpenFailure = false;
    // Declared last: destroyed first, so queued lines finish before the handle goes.
    QThreadPool m_queue;
};

} // namespace halvorane
