#pragma once
// Turns SIGTERM, SIGINT and SIGHUP (the terminal that started the program went away) into an
// orderly quit of the Qt event loop, so the program's own shutdown (its last log lines, the flush)
// runs instead of the process just ending.

#include <QObject>

class QSocketNotifier;

namespace halvorane {

class QuitSignals : public QObject {
    Q_OBJECT
public:
    explicit QuitSignals(QObject *parent = nullptr);
    ~QuitSignals() override;

signals:
    void quitRequested(int signalNumber);

private:
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace halvorane
