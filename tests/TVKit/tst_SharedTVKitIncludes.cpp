// TVKit's shared units know no family: a family's headers are included only in its own folder (or
// another family's), and the registry's table reaches each family through its entry.

#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

namespace {

const QString sourceDir = QStringLiteral(HALVORANE_SOURCE_DIR "/src/TVKit");

// Shared units that still include family headers, each with the headers it may include. The list
// only shrinks: an entry no longer needed fails the test too.
const QMap<QString, QSet<QString>> allowance{
    // A Host keeps the UPnP description it read, and the scan reads a renderer's volume.
    {"NetworkTVScan.h", {"TVKit/UPnP/UPnPDeviceDescription.h"}},
    {"NetworkTVScan.cpp", {"TVKit/UPnP/UPnPRenderingControl.h", "TVKit/UPnP/UPnPTV.h"}},
    // The list of the families' own record fields.
    {"TVDrivers.cpp", {"TVKit/AndroidTV/AndroidTVRecord.h", "TVKit/Sony/SonyRecord.h"}},
};

QStringList families() { return QDir(sourceDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name); }

// The family headers the unit includes.
QSet<QString> familyIncludes(const QString &unit) {
    QFile file(QDir(sourceDir).filePath(unit));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("Cannot read %s", qPrintable(file.fileName()));
    const QString text = QString::fromUtf8(file.readAll());
    const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s*[\"<]([^\">]+)[\">]"),
                                     QRegularExpression::MultilineOption);
    QSet<QString> found;
    const QStringList folders = families();
    for (auto match = include.globalMatch(text); match.hasNext();) {
        const QString header = match.next().captured(1);
        for (const QString &family : folders)
            if (header.startsWith(QStringLiteral("TVKit/") + family + QLatin1Char('/')))
                found.insert(header);
    }
    return found;
}

} // namespace

class TestSharedTVKitIncludes : public QObject {
    Q_OBJECT

private slots:
    void theFamiliesAreFound() {
        const QStringList found = families();
        for (const char *family : {"AndroidTV", "LGWebOS", "Roku", "Samsung", "Sony", "UPnP"})
            QVERIFY2(found.contains(QLatin1String(family)), family);
    }

    void sharedUnitsIncludeNoFamilyHeader_data() {
        QTest::addColumn<QString>("unit");
        const QStringList units =
            QDir(sourceDir).entryList({QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files, QDir::Name);
        QVERIFY(units.contains("TVDrivers.cpp"));
        for (const QString &unit : units)
            QTest::newRow(qPrintable(unit)) << unit;
    }
    void sharedUnitsIncludeNoFamilyHeader() {
        QFETCH(QString, unit);
        const QSet<QString> included = familyIncludes(unit);
        const QSet<QString> allowed = allowance.value(unit);
        QSet<QString> unexpected = included;
        unexpected.subtract(allowed);
        QVERIFY2(unexpected.isEmpty(), qPrintable(QStringList(unexpected.cbegin(), unexpected.cend()).join(", ")));
        QSet<QString> stale = allowed;
        stale.subtract(included);
        QVERIFY2(stale.isEmpty(), qPrintable("no longer included, drop from the allowance: " +
                                             QStringList(stale.cbegin(), stale.cend()).join(", ")));
    }

    void everyAllowanceNamesAUnit() {
        for (auto entry = allowance.cbegin(); entry != allowance.cend(); ++entry)
            QVERIFY2(QFile::exists(QDir(sourceDir).filePath(entry.key())), qPrintable(entry.key()));
    }
};

QTEST_GUILESS_MAIN(TestSharedTVKitIncludes)
#include "tst_SharedTVKitIncludes.moc"
