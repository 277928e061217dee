#pragma once
// The lines one log channel wrote since the test's last mark. One recording system log serves the
// whole test program; it is installed on first use.

#include "support/RecordingSystemLog.h"

namespace halvorane::test {

class ChannelLog {
public:
    explicit ChannelLog(QString category);

    // Forgets the lines written so far (call it at the start of each test function).
    void mark();
    QStringList lines() const;
    // The level of the newest record of any channel.
    SystemLog::Type lastType() const;

    static RecordingSystemLog &recording();

private:
    QString m_category;
    qsizetype m_mark = 0;
};

} // namespace halvorane::test
