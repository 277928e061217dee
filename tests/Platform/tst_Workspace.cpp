// Showing a file in the desktop's file manager, on a session bus of the test's own.

#include "Platform/Workspace.h"
#include "support/FakeFileManager.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace halvorane;
using namespace halvorane::test;

namespace {

// The desktop's workspace with the opening of addresses recorded instead of handed on.
class DesktopWithoutOpening : public DesktopWorkspace {
public:
    bool openURL(const QUrl &url) override {
        opened.append(url);
        return true;
    }
    QList<QUrl> opened;
};

} // namespace

class TestWorkspace : public QObject {
    Q_OBJECT
private slots:
    void theFileManagerShowsTheFileSelected() {
        FakeFileManager fileManager;
        QVERIFY(fileManager.registerOnBus());
        QTemporaryDir folder;
        DesktopWithoutOpening desktop;
        const QString missing = folder.filePath("Logs/app.log"); // shown even when it does not exist
        desktop.activateFileViewer(missing);
        QTRY_COMPARE(fileManager.shownItems(), QStringList{QUrl::fromLocalFile(missing).toString()});
        QVERIFY(desktop.opened.isEmpty());
    }

    void withoutAFileManagerTheFolderOpens() {
        QTemporaryDir folder;
        DesktopWithoutOpening desktop;
        desktop.activateFileViewer(folder.filePath("app.log"));
        QTRY_COMPARE(desktop.opened, QList<QUrl>{QUrl::fromLocalFile(folder.path())});
    }
};

QTEST_GUILESS_MAIN(TestWorkspace)
#include "tst_Workspace.moc"
