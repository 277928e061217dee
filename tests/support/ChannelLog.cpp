/*
 * Reads one category from a recording log shared by the whole program and installed by the first
 * constructor; mark only moves this object's starting index and removes no records.
 */
#include "support/ChannelLog.h"

namespace halvorane::test {

ChannelLog::ChannelLog(QString category) : m_category(std::move(category)) { recording(); }

RecordingSystemLog &ChannelLog::recording() {
    static RecordingSystemLog log;
    static const bool installed = (SystemLog::setShared(&log), true);
    Q_UNUSED(installed);
    return log;
}

void ChannelLog::mark() { m_mark = recording().messages(m_category).size(); }

QStringList ChannelLog::lines() const { return recording().messages(m_category).mid(m_mark); }

SystemLog::Type ChannelLog::lastType() const { return recording().records().last().type; }

} // namespace halvorane::test
