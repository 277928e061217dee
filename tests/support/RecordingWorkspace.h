#pragma once
// A desktop that records the addresses it is asked to open (answering as told) and the files it is
// asked to show.

#include "Platform/Workspace.h"

#include <QList>
#include <QStringList>

namespace halvorane::test {

class RecordingWorkspace : public Workspace {
public:
    explicit RecordingWorkspace(bool opens = true) : m_opens(opens) {}

    bool openURL(const QUrl &url) override {
        m_opened.append(url);
        return m_opens;
    }
    const QList<QUrl> &opened() const { return m_opened; }
    void activateFileViewer(const QString &filePath) override { m_revealed.append(filePath); }
    const QStringList &revealed() const { return m_revealed; }

private:
    bool m_opens;
    QList<QUrl> m_opened;
    QStringList m_revealed;
};

} // namespace halvorane::test
