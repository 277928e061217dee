#pragma once
// CEC traffic from "cec-ctl --monitor" on one adapter: the tool's message blocks and events are
// translated into traffic records as they arrive; lines of any other shape pass through unchanged.

#include "Platform/CECTraffic.h"
#include "Platform/CecCtlTranslator.h"

#include <QProcess>

namespace halvorane {

class CecCtlTraffic : public CECTraffic {
    Q_OBJECT
public:
    explicit CecCtlTraffic(QString adapter, QString program = QStringLiteral("/usr/bin/cec-ctl"),
                           QObject *parent = nullptr);
    ~CecCtlTraffic() override;

    Launch launch() override;
    void terminate() override;

    const QString &program() const { return m_program; }
    QStringList arguments() const;

private:
    void readOutput();
    void finish(int exitCode, QProcess::ExitStatus exitStatus);

    QString m_adapter;
    QString m_program;
    QProcess m_process;
    CecCtlTranslator m_translator;
    QByteArray m_partial;
};

} // namespace halvorane
