#include "Platform/InstanceLock.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <memory>

using namespace halvorane;

// Locks in a runtime folder of the test's own. Two locks of one process on one file exclude each
// other as two processes do (each opens the file anew).
class TestInstanceLock : public QObject {
    Q_OBJECT
    QTemporaryDir runtime;

private slots:
    void initTestCase() { qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path())); }

    void oneHolderAtATime() {
        auto first = std::make_unique<InstanceLock>("Halvorane.lock");
        QCOMPARE(first->acquire(), InstanceLock::Result::acquired);
        QCOMPARE(first->path(), runtime.filePath("Halvorane.lock"));
        InstanceLock second("Halvorane.lock");
        QCOMPARE(second.acquire(), InstanceLock::Result::heldElsewhere);
        InstanceLock otherProgram("Other.lock");
        QCOMPARE(otherProgram.acquire(), InstanceLock::Result::acquired);
        first.reset();
        QCOMPARE(second.acquire(), InstanceLock::Result::acquired);
    }

    void aLockThatCannotBeOpenedSaysWhy() {
        QVERIFY(QDir(runtime.path()).mkdir("Folder.lock"));
        InstanceLock lock("Folder.lock");
        QCOMPARE(lock.acquire(), InstanceLock::Result::unavailable);
        QCOMPARE(lock.problem(), qt_error_string(EISDIR));
    }
};

QTEST_GUILESS_MAIN(TestInstanceLock)
#include "tst_InstanceLock.moc"
