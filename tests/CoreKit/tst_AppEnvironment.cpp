/*
 * Checks what AppEnvironment draws from a bundle: names, versions, the executable's date and the
 * launch line put together from them, along with the sandbox state and the texts of the editions.
 * The tests let makeBundle write a small bundle folder into a temporary directory and build the
 * environment from it. The sandbox state comes from a variable of the process instead, which init
 * removes before each run.
 */
#include "CoreKit/AppEnvironment.h"
#include "CoreKit/LogTimestamp.h"
#include "Platform/Bundle.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace halvorane;

namespace {

// Writes a bundle folder with the given info dictionary (none when `info` is null) and, when
// `executable` is set, an executable file under "bin/".
QString makeBundle(const QTemporaryDir &root, const QString &name, const QJsonValue &info,
                   const QString &executable = {}) {
    const QString path = root.filePath(name);
    // mkpath also makes missing parents, so this one call creates the bundle folder itself.
    QDir().mkpath(path + "/bin");
    // A null value writes no file, while an empty object writes a dictionary without keys, so the
    // two cases can be tested apart.
    if (info.isObject()) {
        QFile file(path + "/Info.json");
        file.open(QIODevice::WriteOnly);
        file.write(QJsonDocument(info.toObject()).toJson());
    }
    if (!executable.isEmpty()) {
        QFile file(path + "/bin/" + executable);
        file.open(QIODevice::WriteOnly);
        // The text is not run by these tests; the file is there for its date.
        file.write("#!/bin/sh\n");
    }
    return path;
}

} // namespace

class TestAppEnvironment : public QObject {
    Q_OBJECT
private slots:
    // A variable set by one row of sandbox() stays in the process and would make later
    // environments look sandboxed.
    void init() { qunsetenv("APP_SANDBOX_CONTAINER_ID"); }

    // The name is looked for in CFBundleDisplayName, then in CFBundleName, and last comes the
    // fixed Halvorane. A value that is not text, such as 42 or true, is passed over like a missing
    // key, but a text that is empty is taken as it stands.
    void appName_data() {
        QTest::addColumn<QJsonValue>("info");
        QTest::addColumn<QString>("expected");
        QTest::newRow("display name first")
            << QJsonValue(QJsonObject{{"CFBundleDisplayName", "Shown"}, {"CFBundleName", "Plain"}}) << "Shown";
        QTest::newRow("empty display name counts")
            << QJsonValue(QJsonObject{{"CFBundleDisplayName", ""}, {"CFBundleName", "Plain"}}) << "";
        QTest::newRow("bundle name") << QJsonValue(QJsonObject{{"CFBundleName", "Plain"}}) << "Plain";
        QTest::newRow("non-text display name passed over")
            << QJsonValue(QJsonObject{{"CFBundleDisplayName", 42}, {"CFBundleName", "Plain"}}) << "Plain";
        QTest::newRow("non-text names") << QJsonValue(QJsonObject{{"CFBundleDisplayName", QJsonObject{}},
                                                                  {"CFBundleName", true}})
                                        << "Halvorane";
        QTest::newRow("neither") << QJsonValue(QJsonObject{}) << "Halvorane";
        QTest::newRow("no info dictionary") << QJsonValue() << "Halvorane";
    }
    void appName() {
        QFETCH(QJsonValue, info);
        QFETCH(QString, expected);
        QTemporaryDir root;
        const Bundle bundle(makeBundle(root, "X.app", info));
        // The static lookup and the full construction must agree on the name.
        QCOMPARE(AppEnvironment::appNameOf(bundle), expected);
        QCOMPARE(AppEnvironment::make(Edition::direct, bundle).appName, expected);
    }

    void fallbacksWithoutInfoDictionary() {
        QTemporaryDir root;
        // The empty braces become a null QJsonValue, so the bundle has no Info.json, and no
        // executable is written either.
        const AppEnvironment env = AppEnvironment::make(Edition::direct, Bundle(makeBundle(root, "X.app", {})));
        QCOMPARE(env.version, "?");
        QCOMPARE(env.build, "?");
        QCOMPARE(env.bundleIdentifier, "unknown");
        QVERIFY(!env.executableDate);
        const QString summary = env.launchSummary();
        // The placeholders differ: a missing version, build or date shows as a question mark, a
        // missing identifier as the word unknown.
        QVERIFY2(summary.contains(" bundle=unknown built=? macOS="), qPrintable(summary));
    }

    void versionsComeFromTheRawDictionaryAndMustBeText() {
        QTemporaryDir root;
        // The version is the number 2 and is not converted to text, so it falls back to the
        // question mark, while the build is the text 77 and is kept.
        const QJsonObject info{{"CFBundleShortVersionString", 2}, {"CFBundleVersion", "77"}};
        const AppEnvironment env = AppEnvironment::make(Edition::direct, Bundle(makeBundle(root, "X.app", info)));
        QCOMPARE(env.version, "?");
        QCOMPARE(env.build, "77");
    }

    void launchSummaryExactForm() {
        QTemporaryDir root;
        const QJsonObject info{{"CFBundleName", "Halvorane"},
                               {"CFBundleIdentifier", "app.example.tv"},
                               {"CFBundleShortVersionString", "1.0"},
                               {"CFBundleVersion", "1"},
                               {"CFBundleExecutable", "halvorane"}};
        const Bundle bundle(makeBundle(root, "Halvorane.app", info, "halvorane"));
        const AppEnvironment env = AppEnvironment::make(Edition::direct, bundle);
        QVERIFY(env.executableDate);
        const QString summary = env.launchSummary();
        // Made from the same date as the line under test, so that the pattern below can demand the
        // exact text and not just something like a date.
        const QString built = LogTimestamp::string(*env.executableDate);
        // The anchors allow nothing before or after the line, and the dots of the version and the
        // identifier are escaped so that they match only dots. The system version differs between
        // machines and is left open.
        const QRegularExpression form(
            "^Launch: Halvorane 1\\.0 \\(1\\) edition=direct sandboxed=false bundle=app\\.example\\.tv built=" +
            QRegularExpression::escape(built) +
            " macOS=.+ arch=x86_64 pid=" + QString::number(QCoreApplication::applicationPid()) + "$");
        QVERIFY2(form.match(summary).hasMatch(), qPrintable(summary));
        QVERIFY(!summary.contains('\n'));
        // The expected text came from LogTimestamp as well, so a wrong format would match itself
        // above; its shape, down to three digits of milliseconds, is checked here on its own.
        QVERIFY(QRegularExpression("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3}$").match(built).hasMatch());
    }

    void missingExecutableLeavesTheDateAbsent() {
        QTemporaryDir root;
        // The dictionary names an executable, but makeBundle is not asked to write one, so the
        // lookup of its date finds no file.
        const QJsonObject info{{"CFBundleExecutable", "gone"}};
        const AppEnvironment env = AppEnvironment::make(Edition::appStore, Bundle(makeBundle(root, "X.app", info)));
        QVERIFY(!env.executableDate);
        QVERIFY(env.launchSummary().contains(" built=? macOS="));
        QVERIFY(env.launchSummary().contains(") edition=appStore sandboxed=false "));
    }

    void sandbox_data() {
        QTest::addColumn<Edition>("edition");
        QTest::addColumn<bool>("sandboxed");
        // True where the two agree: the App Store edition belongs inside the sandbox, the direct
        // one outside.
        QTest::addColumn<bool>("matches");
        QTest::newRow("direct outside") << Edition::direct << false << true;
        QTest::newRow("direct inside") << Edition::direct << true << false;
        QTest::newRow("store inside") << Edition::appStore << true << true;
        QTest::newRow("store outside") << Edition::appStore << false << false;
    }
    void sandbox() {
        QFETCH(Edition, edition);
        QFETCH(bool, sandboxed);
        QFETCH(bool, matches);
        if (sandboxed)
            qputenv("APP_SANDBOX_CONTAINER_ID", ""); // an empty value still counts
        QTemporaryDir root;
        const AppEnvironment env = AppEnvironment::make(edition, Bundle(makeBundle(root, "X.app", QJsonObject{})));
        QCOMPARE(env.isSandboxed, sandboxed);
        QCOMPARE(env.sandboxMatchesEdition(), matches);
        QVERIFY(env.launchSummary().contains(sandboxed ? " sandboxed=true " : " sandboxed=false "));
    }

    void editionRawValues() {
        QCOMPARE(EditionInfo::fromRawValue("appStore"), std::optional(Edition::appStore));
        QCOMPARE(EditionInfo::fromRawValue("direct"), std::optional(Edition::direct));
        // Matching is exact: another case or a leading space gives no edition, and the raw text is
        // passed on so that a failure names it.
        for (const char *raw : {"Direct", "APPSTORE", "appstore", " direct", ""})
            QVERIFY2(!EditionInfo::fromRawValue(raw), raw);
        QCOMPARE(EditionInfo::allCases(), (QList<Edition>{Edition::appStore, Edition::direct}));
        QCOMPARE(EditionInfo::displayName(Edition::appStore), "App Store");
        QCOMPARE(EditionInfo::displayName(Edition::direct), "Direct");
        QVERIFY(EditionInfo::isAppStore(Edition::appStore));
        QVERIFY(!EditionInfo::isAppStore(Edition::direct));
    }

    void localizedNameWinsOverTheRawOne() {
        QTemporaryDir root;
        const QString path = makeBundle(root, "X.app", QJsonObject{{"CFBundleDisplayName", "Raw"}});
        // The folder is named after the language this process runs in, so the test does not depend
        // on the machine's settings; en stands in when the list is empty.
        const QString language = QLocale().uiLanguages().value(0, "en");
        QDir().mkpath(path + "/Resources/" + language + ".lproj");
        QFile strings(path + "/Resources/" + language + ".lproj/InfoPlist.json");
        strings.open(QIODevice::WriteOnly);
        strings.write(R"({"CFBundleDisplayName": "Localized"})");
        // QFile buffers what is written, so the file is closed before Bundle reads it.
        strings.close();
        QCOMPARE(AppEnvironment::appNameOf(Bundle(path)), "Localized");
    }
};

QTEST_GUILESS_MAIN(TestAppEnvironment)
#include "tst_AppEnvironment.moc"
