#pragma once
// Notices that record what the control logic asked of the windows, for tests without widgets.

#include "AppShell/Notices.h"

#include <QList>
#include <QStringList>
#include <functional>

namespace halvorane::test {

class RecordingNotices : public Notices {
public:
    struct Notice {
        QString title;
        QString message;

        bool operator==(const Notice &) const = default;
    };

    void showNotice(const QString &title, const QString &message) override { shown.append({title, message}); }
    // Recorded as a plain notice; its button is kept for the test to press.
    void showNotice(const QString &title, const QString &message, const QString &actionTitle,
                    std::function<void()> action) override {
        shown.append({title, message});
        lastActionTitle = actionTitle;
        lastAction = std::move(action);
    }
    void willOpenAnotherProgram() override { ++otherProgramOpenings; }

    QStringList titles() const {
        QStringList all;
        for (const Notice &notice : shown)
            all.append(notice.title);
        return all;
    }

    QList<Notice> shown;
    QString lastActionTitle;
    std::function<void()> lastAction;
    int otherProgramOpenings = 0;
};

} // namespace halvorane::test
