#pragma once
// A recording system log installed while it lives: made in a test's init(), gone in cleanup().

#include "support/RecordingSystemLog.h"

namespace halvorane::test {

class LogCapture : public RecordingSystemLog {
public:
    LogCapture() { SystemLog::setShared(this); }
    ~LogCapture() override { SystemLog::setShared(nullptr); }
};

} // namespace halvorane::test
