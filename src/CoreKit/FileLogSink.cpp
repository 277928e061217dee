/*
 * Appends log lines to a file through a pool with a single worker thread, which keeps them in call
 * order. write() formats and queues a line; append() runs on the worker, counts bytes in m_size
 * and, past the limit, closes the file and calls open(), which rotates first. After construction
 * the worker owns m_handle and m_size, so flush() and the destructor wait on the queue instead of
 * locking. A disabled sink makes neither folder nor file.
 */
#include "CoreKit/FileLogSink.h"

#include "CoreKit/AppEnvironment.h"
#include "CoreKit/LogTimestamp.h"
#include "Platform/Bundle.h"
#include "Platform/PrivateFiles.h"
#include "Platform/SystemLog.h"
#include "Platform/UserFolders.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace halvorane {

FileLogSink::FileLogSink(const QString &directory, const QString &name, bool isEnabled)
    : m_fileURL(QDir(directory).filePath(name)), m_isEnabled(isEnabled) {
    m_queue.setObjectName(QStringLiteral("FileLogSink"));
    m_queue.setMaxThreadCount(1);
    m_queue.setExpiryTimeout(-1);
    if (!m_isEnabled)
        return;
    PrivateFiles::makeFolder(directory);
    open();
}

FileLogSink::~FileLogSink() {
    // Member order alone is not enough: closeHandle() runs in this body, before m_queue is
    // destroyed, so the queued lines must finish here.
    m_queue.waitForDone();
    closeHandle();
}

FileLogSink &FileLogSink::shared() {
    // The destructor never runs for this sink, so at exit only a flush() waits for lines still
    // queued.
    static FileLogSink *sink = new FileLogSink(logDirectory(), QStringLiteral("app.log"),
                                               Bundle::main().pathExtension() == QLatin1String("app"));
    return *sink;
}

QString FileLogSink::logDirectory() {
    const QString library = UserFolders::libraryFolder().value_or(QDir::tempPath());
    return library + QStringLiteral("/Logs/") + AppEnvironment::appNameOf(Bundle::main());
}

void FileLogSink::write(LogLevel level, const QString &category, const QString &message) {
    if (!m_isEnabled)
        return;
    const QString line = LogTimestamp::string(QDateTime::currentDateTime()) + QStringLiteral(" [") +
                         LogLevelInfo::rawValue(level) + QStringLiteral("] [") + category + QStringLiteral("] ") +
                         message + QLatin1Char('\n');
    m_queue.start([this, bytes = line.toUtf8()] { append(bytes); });
}

void FileLogSink::flush() {
    if (!m_isEnabled)
        return;
    QSemaphore done;
    // With one worker this task runs after the lines queued before it. On the worker itself the
    // wait would never end, as no other thread could run the task.
    m_queue.start([this, &done] {
        if (m_handle >= 0)
            ::fsync(m_handle);
        done.release();
    });
    done.acquire();
}

void FileLogSink::append(const QByteArray &line) {
    if (m_handle >= 0) {
        const char *data = line.constData();
        qsizetype left = line.size();
        while (left > 0) {
            const ssize_t written = ::write(m_handle, data, size_t(left));
            if (written < 0 && errno == EINTR)
                continue;
            // A short write continues: if 60 of 100 bytes go out, data moves on by 60 and left is
            // 40. An error other than EINTR, or 0 bytes, drops the rest of the line.
            if (written <= 0)
                break;
            data += written;
            left -= written;
        }
    }
    // Counted also when dropped, so a sink without a file tries to open it again after 1 MiB.
    m_size += line.size();
    if (m_size > rotationSize) {
        closeHandle();
        open();
    }
}

void FileLogSink::open() {
    rotateIfNeeded();
    // Appending: another process writing the same file (a second copy starting) adds its lines
    // after ours instead of over them.
    m_handle = ::open(QFile::encodeName(m_fileURL).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (m_handle < 0) {
        reportOpenFailure(qt_error_string(errno));
        // Without the reset the count would stay above the limit and the very next line would try
        // to open again.
        m_size = 0;
        return;
    }
    // Files written before they were made private.
    PrivateFiles::tighten(m_handle);
    PrivateFiles::tighten(olderFileURL());
    // Counts what earlier runs left: a file of 1,000,000 bytes takes 48,576 more before it is over
    // the limit with the next byte.
    const off_t end = ::lseek(m_handle, 0, SEEK_END);
    m_size = end < 0 ? 0 : qint64(end);
}

// Once per sink, on standard error and in the system log: the file lines are lost until it opens.
void FileLogSink::reportOpenFailure(const QString &reason) {
    if (std::exchange(m_reportedOpenFailure, true))
        return;
    const QString message = QStringLiteral("Log file can't be written: ") + m_fileURL + QStringLiteral(": ") + reason;
    std::fprintf(stderr, "%s\n", qPrintable(message));
    // Goes straight to the system log: a LogChannel would call FileLogSink::shared(), which may
    // still be constructing this very sink.
    SystemLog::shared().write(SystemLog::Type::error, LogChannel::subsystem(), QStringLiteral("app"), message);
}

void FileLogSink::rotateIfNeeded() {
    const QFileInfo info(m_fileURL);
    if (!info.exists() || info.size() <= rotationSize)
        return;
    const QString older = olderFileURL();
    // QFile::rename does not replace an existing file, so the older copy must go first.
    QFile::remove(older);
    QFile::rename(m_fileURL, older);
}

QString FileLogSink::olderFileURL() const {
    const QFileInfo info(m_fileURL);
    return info.dir().filePath(info.completeBaseName() + QStringLiteral(".1.log"));
}

void FileLogSink::closeHandle() {
    if (m_handle >= 0)
        ::close(m_handle);
    m_handle = -1;
}

} // namespace halvorane
