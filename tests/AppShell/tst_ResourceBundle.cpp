/*
 * Checks where ResourceBundle looks for the app's resources: candidates() turns a Bundle into an
 * ordered list of folders, and find() returns the path of HalvoraneKit_AppShell.bundle in the
 * earliest one that has it. Three tests lay out a temporary app folder; the last one needs the
 * built app at HALVORANE_APP_DIR.
 */
#include "AppShell/ResourceBundle.h"
#include "Platform/Bundle.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace halvorane;

class TestResourceBundle : public QObject {
    Q_OBJECT
private slots:
    void theResourcesFolderComesBeforeTheBundleFolder() {
        QTemporaryDir app;
        QDir(app.path()).mkpath("Resources/HalvoraneKit_AppShell.bundle");
        // Both places hold the bundle, so the order of the candidates alone decides what find()
        // returns.
        QDir(app.path()).mkpath("HalvoraneKit_AppShell.bundle");
        const Bundle bundle(app.path());
        const QStringList candidates = ResourceBundle::candidates(bundle);
        QCOMPARE(candidates.first(), bundle.resourcesPath());
        QCOMPARE(candidates.last(), bundle.bundlePath());
        QCOMPARE(ResourceBundle::find(candidates),
                 std::optional(bundle.resourcesPath() + "/HalvoraneKit_AppShell.bundle"));
    }

    void aBundleWithoutResourcesFolderIsSearchedItself() {
        QTemporaryDir app;
        QDir(app.path()).mkpath("HalvoraneKit_AppShell.bundle");
        const Bundle bundle(app.path());
        QCOMPARE(ResourceBundle::candidates(bundle), QStringList{bundle.bundlePath()});
        QCOMPARE(ResourceBundle::find(ResourceBundle::candidates(bundle)),
                 std::optional(bundle.bundlePath() + "/HalvoraneKit_AppShell.bundle"));
    }

    void aFileOfThatNameIsNoBundle() {
        QTemporaryDir app;
        QFile file(app.filePath("HalvoraneKit_AppShell.bundle"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // The name exists on disk, so only a check for a directory can give nullopt here.
        QCOMPARE(ResourceBundle::find({app.path()}), std::nullopt);
    }

    void theBuiltBundleHoldsTheTrayIcon() {
        const Bundle bundle(HALVORANE_APP_DIR);
        const auto found = ResourceBundle::find(ResourceBundle::candidates(bundle));
        // Ends the test when nothing is found, before found is dereferenced below.
        QVERIFY(found);
        QVERIFY(QFile::exists(*found + "/MenuBarIcon.png"));
        QVERIFY(QFile::exists(*found + "/MenuBarIcon@2x.png"));
    }
};

QTEST_APPLESS_MAIN(TestResourceBundle)
#include "tst_ResourceBundle.moc"
