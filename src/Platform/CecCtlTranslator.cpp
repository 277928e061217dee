/*
 * Parses the monitor's output line by line and keeps just enough state to report changes. An
 * unindented message line opens a block, the tab-indented lines after it fill the block, and the
 * next unindented line or flush() closes it and turns it into records. So a message's record
 * appears only once its block is complete. The adapter's own addresses, taken from the header and
 * from state change events, decide which messages are echoes of our own and whether this computer
 * is the active source.
 */
#include "Platform/CecCtlTranslator.h"

#include <QDateTime>
#include <QRegularExpression>

namespace halvorane {

namespace {

// Logical addresses on the CEC bus: the TV is 0, and 15 as a destination reaches every device.
constexpr int tv = 0;
constexpr int broadcast = 15;

// Captures the direction, both device names, both logical addresses and the rest. The numbers in
// brackets give the addresses, so the names may be any text.
const QRegularExpression &messageLine() {
    static const QRegularExpression shape(
        QStringLiteral("^(Received from|Transmitted by) (.+) to (.+) \\((\\d+) to (\\d+)\\): (.*)$"));
    return shape;
}

const QRegularExpression &stateChangeLine() {
    static const QRegularExpression shape(
        QStringLiteral("^(Initial )?Event: State Change: PA: ([0-9a-f.]+), LA mask: 0x([0-9a-f]+)"));
    return shape;
}

// "ACTIVE_SOURCE (0x82):" gives "ACTIVE_SOURCE"; "POLL" stays.
QString opcodeName(const QString &part) {
    const qsizetype end = part.indexOf(QLatin1String(" ("));
    return (end < 0 ? part : part.left(end)).trimmed();
}

bool isValidAddress(const QString &address) { return address != QLatin1String("f.f.f.f"); }

} // namespace

CecCtlTranslator::CecCtlTranslator(qint64 pid, QString adapterName)
    : m_pid(pid), m_adapterName(std::move(adapterName)) {}

QString CecCtlTranslator::titleCase(const QString &opcodeName) {
    // Skipping empty parts guarantees that each word has a first letter to raise, even with
    // doubled underscores.
    QStringList words = opcodeName.toLower().split(QLatin1Char('_'), Qt::SkipEmptyParts);
    for (QString &word : words)
        word[0] = word[0].toUpper();
    return words.join(QLatin1Char(' '));
}

QString CecCtlTranslator::record(const QString &message) const {
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) +
           QStringLiteral(" Df cec-ctl[%1] [%2:traffic] ").arg(m_pid).arg(m_adapterName) + message;
}

QStringList CecCtlTranslator::addLine(const QString &line) {
    // A header may follow a block that is still open, so that block is completed first.
    if (line == QLatin1String("Driver Info:")) {
        m_inHeader = true;
        return finishBlock();
    }
    if (m_inHeader) {
        // The header lasts as long as lines are empty or indented; the first other line ends it
        // and is then handled below as ordinary output.
        if (line.isEmpty() || line.startsWith(QLatin1Char('\t'))) {
            readHeaderLine(line);
            return {};
        }
        m_inHeader = false;
    }
    if (line.startsWith(QLatin1Char('\t'))) {
        // Operands, the status, and with -v/-r the time and raw lines of the open block.
        if (m_block) {
            const QString body = line.trimmed();
            if (body.startsWith(QLatin1String("Tx, ")) || body.startsWith(QLatin1String("Rx, ")))
                m_block->status = body;
            else if (const qsizetype colon = body.indexOf(QLatin1String(": "));
                     colon > 0 && !body.startsWith(QLatin1String("Sequence:")) &&
                     !body.startsWith(QLatin1String("Raw:")))
                m_block->operands.append({body.left(colon), body.mid(colon + 2)});
        }
        return {};
    }
    // The finished block's records lead the answer, which keeps them ahead of whatever this line
    // produces.
    QStringList out = finishBlock();
    if (line.isEmpty())
        return out;
    // "Transmitted by Playback Device 1 to TV (4 to 0): ACTIVE_SOURCE (0x82):" gives initiator 4,
    // destination 0 and the opcode "ACTIVE_SOURCE". Nothing is reported for it yet, as its
    // operands and status are still to come.
    if (const QRegularExpressionMatch match = messageLine().match(line); match.hasMatch()) {
        Block block;
        block.transmitted = match.captured(1) == QLatin1String("Transmitted by");
        block.initiatorName = match.captured(2);
        block.destinationName = match.captured(3);
        block.initiator = match.captured(4).toInt();
        block.destination = match.captured(5).toInt();
        block.opcode = opcodeName(match.captured(6));
        m_block = block;
        return out;
    }
    if (const QRegularExpressionMatch match = stateChangeLine().match(line); match.hasMatch())
        return out + noteState(match.captured(2), quint16(match.captured(3).toUInt(nullptr, 16)),
                               match.capturedLength(1) > 0);
    return out << line;
}

QStringList CecCtlTranslator::flush() { return finishBlock(); }

QStringList CecCtlTranslator::finishBlock() {
    if (!m_block)
        return {};
    // Copied before the reset, because translate() needs the block after the member is empty
    // again.
    const Block block = *m_block;
    m_block.reset();
    return translate(block);
}

QStringList CecCtlTranslator::translate(const Block &block) {
    // A copy of our own transmission (a reply time-out) is not traffic from another device.
    if (!block.transmitted && block.initiator < 15 && (m_ownMask & (1u << block.initiator)))
        return {};
    QString message = (block.transmitted ? QStringLiteral("TX: ") : QStringLiteral("RX: ")) + block.initiatorName +
                      QStringLiteral(" -> ") +
                      (block.destination == broadcast ? QStringLiteral("Broadcast") : block.destinationName) +
                      QStringLiteral(": <") + titleCase(block.opcode) + QLatin1Char('>');
    QStringList operands;
    for (const auto &[key, value] : block.operands)
        operands.append(key + QStringLiteral(": ") + value);
    if (!operands.isEmpty())
        message += QLatin1Char(' ') + operands.join(QStringLiteral(", "));
    if (!block.status.isEmpty())
        message += QStringLiteral(" (") + block.status + QLatin1Char(')');

    QStringList out{record(message)};
    const std::optional<bool> active = activeSourceAfter(block);
    // The state starts out unknown, so the first definite answer is reported even when it is NO;
    // after that only a change is.
    if (active && active != m_activeSource) {
        m_activeSource = active;
        out.append(record(QStringLiteral("ActiveSourceStatus changed to ") + (*active ? "YES" : "NO")));
    }
    return out;
}

QString CecCtlTranslator::operand(const Block &block, const QString &key) const {
    for (const auto &[name, value] : block.operands)
        if (name == key)
            return value;
    // A missing operand gives an empty string, which equals no valid physical address.
    return {};
}

// Tells whether this computer is the active source after the message; absent means the message
// settles nothing and the known state stands. The TV's standby is checked first because it needs
// no address of our own.
std::optional<bool> CecCtlTranslator::activeSourceAfter(const Block &block) const {
    const QString &opcode = block.opcode;
    if (!block.transmitted && block.initiator == tv && opcode == QLatin1String("STANDBY"))
        return false;
    if (!m_ownAddress)
        return std::nullopt;
    const QString &own = *m_ownAddress;
    if (opcode == QLatin1String("ACTIVE_SOURCE")) {
        const bool ours = operand(block, QStringLiteral("phys-addr")) == own;
        if (block.transmitted)
            return ours ? std::optional(true) : std::nullopt;
        return ours;
    }
    if (block.transmitted)
        return opcode == QLatin1String("INACTIVE_SOURCE") ? std::optional(false) : std::nullopt;
    // The TV or a switch names the address it now shows, so the role is ours exactly when that
    // address is.
    if (opcode == QLatin1String("SET_STREAM_PATH") || opcode == QLatin1String("ROUTING_INFORMATION"))
        return operand(block, QStringLiteral("phys-addr")) == own;
    if (opcode == QLatin1String("ROUTING_CHANGE"))
        return operand(block, QStringLiteral("new-phys-addr")) == own;
    return std::nullopt;
}

// Takes over the addresses from a state change event. Records are made only against an earlier
// known state, so the initial event merely sets the baseline.
QStringList CecCtlTranslator::noteState(const QString &address, quint16 mask, bool initial) {
    QStringList out;
    const bool valid = isValidAddress(address);
    if (!initial && m_stateKnown) {
        if (valid != m_ownAddress.has_value())
            out.append(record(QStringLiteral("HPD now ") + (valid ? "high" : "low") + QStringLiteral(" (PA ") +
                              address + QLatin1Char(')')));
        if ((mask != 0) != (m_ownMask != 0))
            out.append(record(QStringLiteral("Link now ") + (mask ? "up" : "down") +
                              QStringLiteral(" (LA mask 0x%1)").arg(mask, 4, 16, QLatin1Char('0'))));
    }
    m_ownAddress = valid ? std::optional(address) : std::nullopt;
    m_ownMask = mask;
    m_stateKnown = true;
    // Without a physical address this computer cannot be the one shown. An unknown state stays
    // unknown, as the comparison holds only for a definite YES.
    if (!valid && m_activeSource == true) {
        m_activeSource = false;
        out.append(record(QStringLiteral("ActiveSourceStatus changed to NO")));
    }
    return out;
}

void CecCtlTranslator::readHeaderLine(const QString &line) {
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return;
    const QString key = line.left(colon).trimmed();
    const QString value = line.mid(colon + 1).trimmed();
    if (key == QLatin1String("Physical Address")) {
        m_ownAddress = isValidAddress(value) ? std::optional(value) : std::nullopt;
        // From here on, a later state change event is compared with the header's values.
        m_stateKnown = true;
    } else if (key == QLatin1String("Logical Address Mask")) {
        // Base 0 lets the "0x" prefix choose hexadecimal, so "0x0010" reads as 16.
        m_ownMask = quint16(value.toUInt(nullptr, 0));
    }
}

} // namespace halvorane
