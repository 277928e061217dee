#include "Platform/CecCtlTraffic.h"

#include <QFileInfo>

namespace halvorane {

CecCtlTraffic::CecCtlTraffic(QString adapter, QString program, QObject *parent)
    : CECTraffic(parent), m_adapter(std::move(adapter)), m_program(std::move(program)),
      m_translator(0, QFileInfo(m_adapter).fileName()) {
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    connect(&m_process, &QProcess::readyRead, this, &CecCtlTraffic::readOutput);
    connect(&m_process, &QProcess::finished, this, &CecCtlTraffic::finish);
}

CecCtlTraffic::~CecCtlTraffic() {
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.disconnect(this);
    m_process.terminate();
    if (!m_process.waitForFinished(1000)) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

QStringList CecCtlTraffic::arguments() const { return {QStringLiteral("-d"), m_adapter, QStringLiteral("--monitor")}; }

CECTraffic::Launch CecCtlTraffic::launch() {
    m_process.start(m_program, arguments(), QIODevice::ReadOnly);
    if (!m_process.waitForStarted())
        return {0, m_process.errorString()};
    m_translator.setPid(m_process.processId());
    return {m_process.processId(), {}};
}

void CecCtlTraffic::terminate() {
    if (m_process.state() != QProcess::NotRunning)
        m_process.terminate();
}

void CecCtlTraffic::readOutput() {
    m_partial += m_process.readAll();
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype end; (end = m_partial.indexOf('\n', start)) >= 0; start = end + 1)
        lines += m_translator.addLine(QString::fromUtf8(m_partial.constData() + start, end - start));
    m_partial.remove(0, start);
    // The tool prints each message block whole: output that ends at a line end ends the block too.
    if (m_partial.isEmpty())
        lines += m_translator.flush();
    if (lines.isEmpty())
        return;
    emit output(lines.join(QLatin1Char('\n')).toUtf8() + '\n');
}

void CecCtlTraffic::finish(int exitCode, QProcess::ExitStatus) {
    readOutput();
    // A last line without its line feed is never a record.
    m_partial.clear();
    emit ended(exitCode); // for a crash, Qt reports the number of the signal that ended the child
}

} // namespace halvorane
