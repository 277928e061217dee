#pragma once
// A desktop that records the addresses it is asked to open, the files it is asked to show and the
// text put on its clipboard, and answers as told.

#include "Platform/Workspace.h"

#include <QList>
#include <QSet>
#include <QStringList>

namespace halvorane::test {

class RecordingWorkspace : public Workspace {
public:
    explicit RecordingWorkspace(bool opens = true) : m_opens(opens) {}

    bool openURL(const QUrl &url) override {
        m_opened.append(url);
        return m_opens;
    }
    // Every scheme has a handler unless it is listed as unhandled.
    bool hasHandler(const QUrl &url) override { return !unhandledSchemes.contains(url.scheme()); }
    void copyText(const QString &text) override { copied.append(text); }

    const QList<QUrl> &opened() const { return m_opened; }
    void activateFileViewer(const QString &filePath) override { m_revealed.append(filePath); }
    const QStringList &revealed() const { return m_revealed; }

    QSet<QString> unhandledSchemes;
    // The texts put on the clipboard, in order; the last one is what it holds.
    QStringList copied;

private:
    bool m_opens;
    QList<QUrl> m_opened;
    QStringList m_revealed;
};

} // namespace halvorane::test
