#pragma once
// The session's screen saver as a test drives it: it announces what the test says and counts the
// activities that keep the screen awake.

#include "Platform/ScreenSaver.h"

#include <QStringList>

namespace halvorane::test {

class FakeScreenSaver : public ScreenSaver {
    Q_OBJECT
public:
    int awake = 0; // activities alive now
    QStringList reasons;

    void notify(Notice notice) { emit notified(notice); }

    std::unique_ptr<AwakeActivity> keepAwake(const QString &reason) override {
        reasons.append(reason);
        return std::make_unique<Activity>(awake);
    }

private:
    class Activity : public AwakeActivity {
    public:
        explicit Activity(int &count) : m_count(count) { ++m_count; }
        ~Activity() override { --m_count; }

    private:
        int &m_count;
    };
};

} // namespace halvorane::test
