#include "AppShell/LoginItem.h"
#include "AppShell/NoticeWindow.h"
#include "AppShell/WindowPresentation.h"
#include "Platform/Workspace.h"
#include "support/FakeLoginItems.h"
#include "support/LogCapture.h"
#include "support/RecordingWorkspace.h"

#include <QApplication>
#include <QtTest>

using namespace halvorane;
using namespace halvorane::test;

class TestLoginItem : public QObject {
    Q_OBJECT
    std::unique_ptr<LogCapture> m_log;

private slots:
    void init() { m_log = std::make_unique<LogCapture>(); }
    void cleanup() {
        m_log.reset();
        Workspace::setShared(nullptr);
    }

    void statusNames_data() {
        QTest::addColumn<int>("raw");
        QTest::addColumn<QString>("name");
        QTest::newRow("0") << 0 << "notRegistered";
        QTest::newRow("1") << 1 << "enabled";
        QTest::newRow("2") << 2 << "requiresApproval";
        QTest::newRow("3") << 3 << "notFound";
        QTest::newRow("7") << 7 << "unknown(7)";
    }
    void statusNames() {
        QFETCH(int, raw);
        QFETCH(QString, name);
        QCOMPARE(LoginItem::statusName(LoginItemStatus(raw)), name);
    }

    void alreadyInTheWantedStateDoesNothing() {
        FakeLoginItems items;
        items.currentStatus = LoginItemStatus::enabled;
        const NoticeWindow *before = NoticeWindow::current();
        LoginItem::setEnabled(true, items);
        QCOMPARE(items.registerCalls + items.unregisterCalls, 0);
        QVERIFY(m_log->records().isEmpty());
        QCOMPARE(NoticeWindow::current(), before);
    }

    void enablingLogsTheNewStatus() {
        FakeLoginItems items;
        LoginItem::setEnabled(true, items);
        QCOMPARE(items.registerCalls, 1);
        QCOMPARE(m_log->messages("app"), QStringList{"Launch at login: enabled"});
        QVERIFY(!m_log->messages("ui").contains("Notice: Open at login wasn't changed"));
    }

    void requiresApprovalEndsWithTheNotice() {
        FakeLoginItems items;
        items.statusAfterRegister = LoginItemStatus::requiresApproval;
        LoginItem::setEnabled(true, items);
        QCOMPARE(m_log->messages("app"), QStringList{"Launch at login: requiresApproval"});
        QCOMPARE(m_log->messages("ui"), QStringList{"Notice: Open at login wasn't changed"});
        QVERIFY(NoticeWindow::current());
        QCOMPARE(NoticeWindow::current()->view()->message(),
                 QString("Check System Settings > General > Login Items & Extensions, then try again."));
    }

    void aFailedChangeIsLoggedAsAnErrorAndNoticed() {
        FakeLoginItems items;
        items.currentStatus = LoginItemStatus::enabled;
        items.failure = LoginItemError::cannotRemove;
        LoginItem::setEnabled(false, items);
        QCOMPARE(items.unregisterCalls, 1);
        const auto records = m_log->records();
        QCOMPARE(records.first().type, SystemLog::Type::error);
        QCOMPARE(records.first().message,
                 QString("Launch at login change failed: The login item couldn't be removed."));
        QCOMPARE(m_log->messages("ui"), QStringList{"Notice: Open at login wasn't changed"});
    }

    void settingsPaneWithoutAHandlerLogsFalse() {
        // The real desktop of the test session has no handler for the settings scheme.
        openPrivacySettings("Privacy_ListenEvent");
        QCOMPARE(m_log->messages("keys"), QStringList{"Open settings Privacy_ListenEvent: false"});
    }

    void settingsPaneLowersTheFloatingWindowsUntilActive() {
        RecordingWorkspace workspace;
        Workspace::setShared(&workspace);
        QWidget floating;
        presentWindow(&floating);
        QWidget normal;
        normal.show();
        openPrivacySettings("Privacy_Accessibility");
        QCOMPARE(workspace.opened(),
                 QList<QUrl>{QUrl("x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility")});
        QCOMPARE(m_log->messages("keys"), QStringList{"Open settings Privacy_Accessibility: true"});
        QCOMPARE(windowLevel(&floating), WindowLevel::normal);
        QVERIFY(floating.isVisible());
        restoreFloatingWindows();
        QCOMPARE(windowLevel(&floating), WindowLevel::floating);
        QCOMPARE(windowLevel(&normal), WindowLevel::normal);
    }
};

QTEST_MAIN(TestLoginItem)
#include "tst_LoginItem.moc"
