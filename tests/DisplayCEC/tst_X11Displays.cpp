#include "DisplayCEC/DisplayEvents.h"
#include "Platform/Displays.h"
#include "support/LogCapture.h"
#include "support/PrivateXServer.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>

using namespace halvorane;

// Display reconfigurations from a private X server of this test, whose one output is switched to
// another mode, turned off and on again with xrandr (the shared session's screen stays as it is).
class TestX11Displays : public QObject {
    Q_OBJECT
    test::LogCapture log;
    test::PrivateXServer server;

    int xrandr(const QStringList &arguments) {
        QProcess process;
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start(QStringLiteral("xrandr"), arguments);
        process.waitForFinished();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    // The flags of the reconfiguration lines logged since the mark, without the identifiers.
    QStringList loggedFlags() const {
        static const QRegularExpression line(QStringLiteral("^Display reconfiguration: id=\\d+ flags=(.*)$"));
        QStringList flags;
        for (const QString &message : log.messages("display"))
            if (const QRegularExpressionMatch match = line.match(message); match.hasMatch())
                flags.append(match.captured(1));
        return flags;
    }

private slots:
    void initTestCase() {
        if (QStandardPaths::findExecutable("xrandr").isEmpty())
            QSKIP("needs xrandr");
        if (const QString problem = server.start(); !problem.isEmpty())
            QSKIP(qPrintable(problem));
        QCOMPARE(xrandr({"--newmode", "small", "10", "800", "816", "824", "840", "600", "601", "604", "625"}), 0);
        QCOMPARE(xrandr({"--addmode", "screen", "small"}), 0);
    }

    void changesAreLoggedAndARemovalReachesTheHook() {
        int removals = 0;
        DisplayEvents::onDisplayRemoved() = [&] { ++removals; };
        log.clear();
        QCOMPARE(DisplayEvents::registerCallback(Displays::system()), 0);

        QCOMPARE(xrandr({"--output", "screen", "--mode", "small"}), 0);
        QTRY_COMPARE(loggedFlags(), QStringList{"setMode"});

        xrandr({"--output", "screen", "--off"}); // xrandr then fails to shrink the screen: no matter
        QTRY_COMPARE(loggedFlags(), (QStringList{"setMode", "remove"}));
        QTRY_COMPARE(removals, 1);

        QCOMPARE(xrandr({"--output", "screen", "--mode", "1280x800"}), 0);
        QTRY_COMPARE(loggedFlags(), (QStringList{"setMode", "remove", "add"}));
        QCOMPARE(removals, 1);
        DisplayEvents::onDisplayRemoved() = nullptr;
    }
};

QTEST_GUILESS_MAIN(TestX11Displays)
#include "tst_X11Displays.moc"
