#pragma once
// A running stream of the HDMI-CEC traffic the kernel sees, as text records of one line each
// ("<date> <time> <type> <process> [<source>] <message>"), read from a child process.

#include <QObject>
#include <QString>
#include <QStringList>

namespace halvorane {

class CECTraffic : public QObject {
    Q_OBJECT
public:
    struct Launch {
        qint64 pid = 0;  // the child's process id when it runs
        QString failure; // the launch error's description when it does not
        bool succeeded() const { return failure.isEmpty(); }
    };

    using QObject::QObject;

    // Launches the child; its output and its end then arrive through the signals.
    virtual Launch launch() = 0;
    // Asks the child to terminate; its end still arrives through `ended`.
    virtual void terminate() = 0;

signals:
    // Output in arrival order; nothing is dropped. Standard error is joined to standard output.
    void output(const QByteArray &chunk);
    // The child's termination status: its exit code, or the number of the signal that ended it.
    void ended(int status);
};

} // namespace halvorane
