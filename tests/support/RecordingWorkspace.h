#pragma once
// A desktop that records the addresses it is asked to open and answers as told.

#include "Platform/Workspace.h"

#include <QList>

namespace halvorane::test {

class RecordingWorkspace : public Workspace {
public:
    explicit RecordingWorkspace(bool opens = true) : m_opens(opens) {}

    bool openURL(const QUrl &url) override {
        m_opened.append(url);
        return m_opens;
    }
    const QList<QUrl> &opened() const { return m_opened; }

private:
    bool m_opens;
    QList<QUrl> m_opened;
};

} // namespace halvorane::test
