/*
 * Checks switching the login item on and off, and opening a pane of the privacy settings, by their
 * log lines and notices. Login items are faked: each test sets the status or failure the fake is
 * to give and then calls LoginItem::setEnabled. The pane tests run against the session's desktop
 * or a recording workspace put in the shared place. Log capture and notices are made anew before
 * each test.
 */
#include "AppShell/LoginItem.h"
#include "Platform/Workspace.h"
#include "support/FakeLoginItems.h"
#include "support/LogCapture.h"
#include "support/RecordingNotices.h"
#include "support/RecordingWorkspace.h"

#include <QtTest>

using namespace halvorane;
using namespace halvorane::test;

class TestLoginItem : public QObject {
    Q_OBJECT
    std::unique_ptr<LogCapture> m_log;
    std::unique_ptr<RecordingNotices> m_notices;

private slots:
    void init() {
        m_log = std::make_unique<LogCapture>();
        m_notices = std::make_unique<RecordingNotices>();
    }
    // Runs after a failed test too. The shared workspace may point to a local object of the test
    // that has just ended, so the pointer is taken back here. Resetting the log ends one capture
    // before init() builds the next.
    void cleanup() {
        m_log.reset();
        Workspace::setShared(nullptr);
    }

    // The numbers are raw status values cast to the enum. One outside the known range, such as 7,
    // has to keep its number in the text.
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
        LoginItem::setEnabled(true, *m_notices, items);
        // The sum is 0 only if neither call was made: the status is compared with the wish first,
        // and a match ends without a log line or notice.
        QCOMPARE(items.registerCalls + items.unregisterCalls, 0);
        QVERIFY(m_log->records().isEmpty());
        QVERIFY(m_notices->shown.isEmpty());
    }

    void enablingLogsTheNewStatus() {
        FakeLoginItems items;
        LoginItem::setEnabled(true, *m_notices, items);
        QCOMPARE(items.registerCalls, 1);
        // The line names the status found after registering, not the one asked for; the next test
        // gets another status from the same call.
        QCOMPARE(m_log->messages("app"), QStringList{"Launch at login: enabled"});
        QVERIFY(!m_notices->titles().contains("Open at login wasn't changed"));
    }

    void requiresApprovalEndsWithTheNotice() {
        FakeLoginItems items;
        // Registering succeeds here, yet the item isn't enabled afterwards. That counts as
        // unchanged and brings the notice, without an error being thrown.
        items.statusAfterRegister = LoginItemStatus::requiresApproval;
        LoginItem::setEnabled(true, *m_notices, items);
        QCOMPARE(m_log->messages("app"), QStringList{"Launch at login: requiresApproval"});
        QVERIFY(m_log->messages("ui").isEmpty());
        QCOMPARE(m_notices->titles(), QStringList{"Open at login wasn't changed"});
        QCOMPARE(m_notices->shown.last().message,
                 QString("Check that the folder ~/.config/autostart can be written to, then try again."));
    }

    void aFailedChangeIsLoggedAsAnErrorAndNoticed() {
        FakeLoginItems items;
        items.currentStatus = LoginItemStatus::enabled;
        // The fake is to fail when the item is removed. The text of this error ends up in the log,
        // while the user gets the same notice as above.
        items.failure = LoginItemError::cannotRemove;
        LoginItem::setEnabled(false, *m_notices, items);
        QCOMPARE(items.unregisterCalls, 1);
        const auto records = m_log->records();
        QCOMPARE(records.first().type, SystemLog::Type::error);
        QCOMPARE(records.first().message,
                 QString("Launch at login change failed: The login item couldn't be removed."));
        QCOMPARE(m_notices->titles(), QStringList{"Open at login wasn't changed"});
    }

    void settingsPaneWithoutAHandlerLogsFalse() {
        // The real desktop of the test session has no handler for the settings scheme.
        openPrivacySettings("Privacy_ListenEvent", *m_notices);
        QCOMPARE(m_log->messages("keys"), QStringList{"Open settings Privacy_ListenEvent: false"});
    }

    void settingsPaneTellsTheWindowsThatAnotherProgramComes() {
        RecordingWorkspace workspace;
        Workspace::setShared(&workspace);
        openPrivacySettings("Privacy_Accessibility", *m_notices);
        // The name of the pane is put behind the question mark of the settings address.
        QCOMPARE(workspace.opened(),
                 QList<QUrl>{QUrl("x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility")});
        QCOMPARE(m_log->messages("keys"), QStringList{"Open settings Privacy_Accessibility: true"});
        // The notices are told once that another program is coming to the front.
        QCOMPARE(m_notices->otherProgramOpenings, 1);
    }
};

QTEST_MAIN(TestLoginItem)
#include "tst_LoginItem.moc"
