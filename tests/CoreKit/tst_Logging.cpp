/*
 * Checks both ways a log line can take: LogChannel passes info and error lines to the system log,
 * and FileLogSink appends lines of each level to a file. The sink's tests work in temporary
 * folders and call flush before they read, since a written line is sure to be in the file only
 * after that. When app.log grows past FileLogSink::rotationSize it is moved to app.1.log,
 * replacing the copy there, and a new file is begun; the tests for this compare sizes to the byte.
 */
#include "CoreKit/FileLogSink.h"
#include "CoreKit/LogChannel.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <sys/stat.h>
#include <thread>

using namespace halvorane;

namespace {

// Captures the level, the category and the message. The category ends at the first closing
// bracket, so a message may contain brackets of its own.
const QRegularExpression
    lineForm("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3} \\[(DEBUG|INFO|ERROR)\\] \\[([^]]*)\\] (.*)$");

// A file that cannot be opened reads as empty, so joining in an app.1.log that does not exist adds
// nothing.
QByteArray readAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QVERIFY returns without a value, so this has to be void. A failure leaves only this helper; the
// calling test is marked failed but runs on.
void writeFileOfSize(const QString &path, qint64 size, char fill = 'x') {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QVERIFY(file.write(QByteArray(size, fill)) == size);
}

// The bytes one file line takes: a 23-character time stamp, the framing and the line feed.
qint64 lineLength(const QString &level, const QString &category, const QString &message) {
    // The framing is a space and bracket (2), the brackets between level and category (3), and a
    // bracket and space (2). INFO, app and next give 23 + 2 + 4 + 3 + 3 + 2 + 4 + 1 = 42. The
    // message is counted in UTF-8 bytes; level and category are counted in characters and so must
    // be ASCII.
    return 23 + 2 + level.size() + 3 + category.size() + 2 + message.toUtf8().size() + 1;
}

// The permission bits of a file or folder.
int modeOf(const QString &path) {
    // The mask drops the bits for the file type. A failed stat gives -1, which equals no mode, so
    // a missing file fails the comparison.
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 07777) : -1;
}

} // namespace

class TestLogging : public QObject {
    Q_OBJECT
    test::LogCapture systemLog;

private slots:

    void levelsAndTheirTags() {
        QCOMPARE(LogLevelInfo::rawValue(LogLevel::debug), "DEBUG");
        QCOMPARE(LogLevelInfo::rawValue(LogLevel::info), "INFO");
        QCOMPARE(LogLevelInfo::rawValue(LogLevel::error), "ERROR");
        QCOMPARE(LogLevelInfo::fromRawValue("ERROR"), std::optional(LogLevel::error));
        QVERIFY(!LogLevelInfo::fromRawValue("info"));
        QVERIFY(!LogLevelInfo::fromRawValue("WARNING"));
    }

    void channelWritesToTheSystemLog() {
        const LogChannel cec(QStringLiteral("cec"));
        cec.info("TV is on");
        cec.debug("kept out of the system log");
        cec.error("TV gone");
        // first() and last() below look at the whole capture, not just at cec, so they rely on
        // nothing having been logged earlier in the run.
        const auto records = systemLog.records();
        QCOMPARE(systemLog.messages("cec"), (QStringList{"TV is on", "TV gone"}));
        QCOMPARE(records.first().type, SystemLog::Type::info);
        QCOMPARE(records.last().type, SystemLog::Type::error);
        // The test program is a bare executable: no bundle identifier.
        QCOMPARE(records.first().subsystem, "Halvorane");
        QCOMPARE(LogChannel::app().category(), "app");
        QCOMPARE(LogChannel::ui().category(), "ui");
    }

    void bareExecutableWritesNoFile() {
        FileLogSink &sink = FileLogSink::shared();
        QVERIFY(!sink.isEnabled());
        LogChannel::app().info("nothing on disk");
        // Flushed first, so that a line on its way to the disk could not escape the check.
        sink.flush();
        QVERIFY(!QFile::exists(sink.fileURL()));
    }

    void lineForm_() {
        QTemporaryDir dir;
        // The last argument turns the sink on; disabledSinkFormatsNothing passes false.
        FileLogSink sink(dir.path(), "app.log", true);
        sink.write(LogLevel::info, "cec", "TV is on");
        sink.write(LogLevel::debug, "keys", "debug reaches the file");
        sink.write(LogLevel::error, "network", "two\nlines");
        sink.flush();
        const QList<QByteArray> lines = readAll(dir.filePath("app.log")).split('\n');
        QCOMPARE(lines.size(), 5); // four lines and the empty rest after the last line feed
        auto match = lineForm.match(QString::fromUtf8(lines[0]));
        QVERIFY(match.hasMatch());
        QCOMPARE(match.captured(1), "INFO");
        QCOMPARE(match.captured(2), "cec");
        QCOMPARE(match.captured(3), "TV is on");
        // Skips the 23 characters of the time stamp to check spaces and brackets exactly.
        QVERIFY(lines[0].mid(23).startsWith(" [INFO] [cec] TV is on"));
        QVERIFY(lineForm.match(QString::fromUtf8(lines[1])).captured(3) == "debug reaches the file");
        QVERIFY(lineForm.match(QString::fromUtf8(lines[2])).captured(3) == "two");
        QCOMPARE(lines[3], "lines"); // no time stamp on the continuation
        QVERIFY(lines[4].isEmpty());
    }

    void appendsToAnExistingFile() {
        QTemporaryDir dir;
        // The ten bytes have no line feed, so the new line continues right behind them.
        writeFileOfSize(dir.filePath("app.log"), 10);
        FileLogSink sink(dir.path(), "app.log", true);
        sink.write(LogLevel::info, "app", "after");
        sink.flush();
        const QByteArray content = readAll(dir.filePath("app.log"));
        QVERIFY(content.startsWith(QByteArray(10, 'x')));
        QVERIFY(content.endsWith("[INFO] [app] after\n"));
    }

    void rotationAtStartUp_data() {
        QTest::addColumn<qint64>("existing");
        QTest::addColumn<bool>("rotatesOnOpen");
        // 1024 × 1024 = 1,048,576 bytes are still allowed; one byte more rotates.
        QTest::newRow("1,048,577 bytes") << qint64(1'048'577) << true;
        QTest::newRow("exactly 1,048,576 bytes") << qint64(1'048'576) << false;
    }
    void rotationAtStartUp() {
        QFETCH(qint64, existing);
        QFETCH(bool, rotatesOnOpen);
        QTemporaryDir dir;
        const QString file = dir.filePath("app.log"), older = dir.filePath("app.1.log");
        // Five bytes, so that its size shows whether this copy was replaced.
        writeFileOfSize(older, 5, 'o');
        writeFileOfSize(file, existing);
        FileLogSink sink(dir.path(), "app.log", true);
        if (rotatesOnOpen) {
            // Nothing has been written or flushed yet, so the rotation has to be complete when the
            // constructor returns.
            QCOMPARE(QFileInfo(older).size(), existing); // replaced the older copy
            QCOMPARE(QFileInfo(file).size(), 0);
        } else {
            QCOMPARE(QFileInfo(file).size(), existing);
            // Brings the file to 1,048,576 + 42 = 1,048,618 bytes. The size is checked after the
            // write, so this line still belongs to the old file.
            sink.write(LogLevel::info, "app", "next");
            sink.flush();
            // The line went into the old file, which was then moved aside; a new empty file is open.
            QCOMPARE(QFileInfo(older).size(), existing + lineLength("INFO", "app", "next"));
            QCOMPARE(QFileInfo(file).size(), 0);
        }
    }

    void rotationWhileRunning_data() {
        QTest::addColumn<qint64>("overBy");
        QTest::addColumn<bool>("rotates");
        QTest::newRow("one byte over") << qint64(1) << true;
        QTest::newRow("exactly at the limit") << qint64(0) << false;
    }
    void rotationWhileRunning() {
        QFETCH(qint64, overBy);
        QFETCH(bool, rotates);
        QTemporaryDir dir;
        const qint64 length = lineLength("INFO", "ui", "line");
        // The line takes 41 bytes, so the file starts at 1,048,576 - 41 = 1,048,535 bytes, plus
        // overBy. After the write it has exactly 1,048,576, which stays, or 1,048,577, which
        // rotates.
        writeFileOfSize(dir.filePath("app.log"), FileLogSink::rotationSize - length + overBy);
        FileLogSink sink(dir.path(), "app.log", true);
        sink.write(LogLevel::info, "ui", "line");
        sink.flush();
        QCOMPARE(QFile::exists(dir.filePath("app.1.log")), rotates);
        QCOMPARE(QFileInfo(dir.filePath("app.log")).size(), rotates ? 0 : FileLogSink::rotationSize);
        if (rotates) {
            QCOMPARE(QFileInfo(dir.filePath("app.1.log")).size(), FileLogSink::rotationSize + 1);
            // After a rotation the count starts again from zero; if it did not, this short line
            // would rotate at once and leave app.log empty.
            sink.write(LogLevel::info, "ui", "fresh");
            sink.flush();
            QCOMPARE(QFileInfo(dir.filePath("app.log")).size(), lineLength("INFO", "ui", "fresh"));
        }
    }

    // The log names the TVs, their addresses and every key press: this user's only.
    void theLogIsTheUsersOnly() {
        QTemporaryDir dir;
        // None of these folders exists yet, so the sink has to make all three, and each must get
        // mode 0700, not just the innermost.
        const QString folder = dir.filePath("state/Logs/Halvorane");
        {
            FileLogSink sink(folder, "app.log", true);
            sink.write(LogLevel::info, "keys", "Remote key: up");
            sink.flush();
        }
        for (const char *made : {"state", "state/Logs", "state/Logs/Halvorane"})
            QCOMPARE(modeOf(dir.filePath(made)), 0700);
        QCOMPARE(modeOf(folder + "/app.log"), 0600);
        // The older copy, after a rotation at start-up.
        writeFileOfSize(folder + "/app.log", FileLogSink::rotationSize + 1);
        // The file is one byte over the limit, so opening this sink rotates it. The size check
        // below makes sure that app.1.log is that moved file before its mode is compared.
        FileLogSink rotating(folder, "app.log", true);
        rotating.write(LogLevel::info, "keys", "Remote key: down");
        rotating.flush();
        QCOMPARE(QFileInfo(folder + "/app.1.log").size(), FileLogSink::rotationSize + 1);
        QCOMPARE(modeOf(folder + "/app.1.log"), 0600);
        QCOMPARE(modeOf(folder + "/app.log"), 0600);
    }
    void logFilesWrittenBeforeAreTightened() {
        QTemporaryDir dir;
        const QString folder = dir.filePath("Logs");
        QVERIFY(QDir().mkdir(folder));
        writeFileOfSize(folder + "/app.log", 10);
        writeFileOfSize(folder + "/app.1.log", 10);
        // The wider modes are set with chmod because those of new files depend on the umask of the
        // process.
        for (const QString &path : {folder, folder + "/app.log", folder + "/app.1.log"})
            QVERIFY(::chmod(QFile::encodeName(path).constData(), path == folder ? 0755 : 0644) == 0);
        FileLogSink sink(folder, "app.log", true);
        sink.write(LogLevel::info, "ui", "line");
        sink.flush();
        QCOMPARE(modeOf(folder), 0700);
        QCOMPARE(modeOf(folder + "/app.log"), 0600);
        QCOMPARE(modeOf(folder + "/app.1.log"), 0600);
    }

    void unwritableFolderFailsNothing() {
        QTemporaryDir dir;
        writeFileOfSize(dir.filePath("plain-file"), 1);
        const QString folder = dir.filePath("plain-file/Logs"); // a folder below a file cannot be made
        FileLogSink sink(folder, "app.log", true);
        for (int i = 0; i < 3; ++i)
            sink.write(LogLevel::error, "app", "dropped");
        sink.flush();
        QVERIFY(!QFile::exists(sink.fileURL()));
        // The file standing in the folder's way keeps its single byte.
        QCOMPARE(readAll(dir.filePath("plain-file")).size(), 1);
    }

    // Said once (on standard error too), also when dropped lines past 1 MiB make it try again.
    void unwritableFolderIsReportedOnce() {
        QTemporaryDir dir;
        writeFileOfSize(dir.filePath("plain-file"), 1);
        // The test before this one reports the same kind of failure into the shared capture.
        systemLog.clear();
        FileLogSink sink(dir.filePath("plain-file/Logs"), "app.log", true);
        // Two lines of 600,000 characters already pass 1,048,576 bytes, so the new attempt at
        // opening falls within these three writes and must stay silent.
        for (int i = 0; i < 3; ++i)
            sink.write(LogLevel::info, "ui", QString(600'000, 'x'));
        sink.flush();
        QCOMPARE(systemLog.messages("app"),
                 QStringList{"Log file can't be written: " + sink.fileURL() + ": " + qt_error_string(ENOTDIR)});
        QCOMPARE(systemLog.records().first().type, SystemLog::Type::error);
    }

    // Two processes on one file, as when a second copy starts: each line lands after the others.
    void twoWritersOfOneFileKeepEachOthersLines() {
        QTemporaryDir dir;
        // Both sinks open the empty file before either writes. A writer that kept its own position
        // would put the second line over the first, so each write must go to the file's current
        // end.
        FileLogSink first(dir.path(), "app.log", true);
        FileLogSink second(dir.path(), "app.log", true);
        first.write(LogLevel::info, "app", "first copy's line");
        first.flush();
        second.write(LogLevel::info, "app", "second's");
        second.flush();
        first.write(LogLevel::info, "app", "first copy again");
        first.flush();
        QStringList messages;
        for (const QByteArray &line : readAll(dir.filePath("app.log")).split('\n'))
            if (!line.isEmpty())
                messages << lineForm.match(QString::fromUtf8(line)).captured(3);
        QCOMPARE(messages, (QStringList{"first copy's line", "second's", "first copy again"}));
    }

    void disabledSinkFormatsNothing() {
        QTemporaryDir dir;
        FileLogSink sink(dir.path(), "app.log", false);
        sink.write(LogLevel::info, "app", "nothing");
        sink.flush();
        QVERIFY(!QFile::exists(dir.filePath("app.log")));
    }

    void threadsNeverInterleave() {
        QTemporaryDir dir;
        FileLogSink sink(dir.path(), "app.log", true);
        // A line takes 23 + 2 + 4 + 3 + 1 + 2 + 300 + 1 = 336 bytes, so 4,000 of them make
        // 1,344,000. That passes the limit once but not twice; a second rotation would replace
        // app.1.log, and its lines would be missing from the count.
        const int perThread = 2000;
        auto writer = [&sink](char mark) {
            const QString message = QString(300, QLatin1Char(mark));
            for (int i = 0; i < perThread; ++i)
                sink.write(LogLevel::info, "t", message);
        };
        std::thread a(writer, 'a'), b(writer, 'b');
        a.join();
        b.join();
        sink.flush();
        // The older file comes first. Lines are moved whole, so the joined text can be split as if
        // it were one file.
        QByteArray all = readAll(dir.filePath("app.1.log")) + readAll(dir.filePath("app.log"));
        const QList<QByteArray> lines = all.split('\n');
        // The extra piece is the empty rest after the last line feed, which the loop below leaves
        // out.
        QCOMPARE(lines.size(), 2 * perThread + 1);
        for (int i = 0; i < 2 * perThread; ++i) {
            const auto match = lineForm.match(QString::fromUtf8(lines[i]));
            QVERIFY2(match.hasMatch(), lines[i].constData());
            const QString message = match.captured(3);
            // A message of one letter throughout shows that no other thread's text got into it.
            QVERIFY(message == QString(300, 'a') || message == QString(300, 'b'));
        }
    }
};

QTEST_GUILESS_MAIN(TestLogging)
#include "tst_Logging.moc"
