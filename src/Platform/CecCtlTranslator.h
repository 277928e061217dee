#pragma once
// Turns the text that "cec-ctl --monitor" prints into one-line CEC traffic records: "RX:" and "TX:"
// messages with title-case opcode names (<Standby>, <Image View On>), "ActiveSourceStatus changed to
// YES/NO" when this computer gains or loses the TV's active source, and "HPD now"/"Link now" lines
// when the adapter's physical or logical address comes or goes. The tool's header is read for the
// adapter's own addresses and produces nothing; lines it does not know pass through unchanged.

#include <QString>
#include <QStringList>
#include <optional>

namespace halvorane {

class CecCtlTranslator {
public:
    explicit CecCtlTranslator(qint64 pid = 0, QString adapterName = QStringLiteral("cec0"));

    // One output line without its line feed; answers the lines to pass on (records or raw lines).
    QStringList addLine(const QString &line);
    // The output so far has ended at a block boundary: a message block still open is complete.
    QStringList flush();

    // Record line for a message, stamped with the current local time.
    QString record(const QString &message) const;

    void setPid(qint64 pid) { m_pid = pid; }
    const std::optional<QString> &ownPhysicalAddress() const { return m_ownAddress; }
    std::optional<bool> isActiveSource() const { return m_activeSource; }

    // "REPORT_POWER_STATUS" gives "Report Power Status".
    static QString titleCase(const QString &opcodeName);

private:
    struct Block {
        bool transmitted = false;
        int initiator = 0;
        int destination = 0;
        QString initiatorName;
        QString destinationName;
        QString opcode;                              // "STANDBY"
        QList<std::pair<QString, QString>> operands; // key, value
        QString status;                              // "Tx, Not Acknowledged (4), Max Retries"
    };

    QStringList finishBlock();
    QStringList translate(const Block &block);
    std::optional<bool> activeSourceAfter(const Block &block) const;
    QStringList noteState(const QString &address, quint16 mask, bool initial);
    void readHeaderLine(const QString &line);
    QString operand(const Block &block, const QString &key) const;

    qint64 m_pid;
    QString m_adapterName;
    std::optional<Block> m_block;
    bool m_inHeader = false;
    std::optional<QString> m_ownAddress; // absent while invalid (f.f.f.f) or unknown
    quint16 m_ownMask = 0;
    bool m_stateKnown = false;
    std::optional<bool> m_activeSource;
};

} // namespace halvorane
