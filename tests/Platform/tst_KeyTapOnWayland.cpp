#include "Platform/DisplayServer.h"
#include "Platform/KeyTap.h"

#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <pwd.h>
#include <unistd.h>

using namespace halvorane;

namespace {

// A headless sway of this test's own in a private runtime folder, run as nobody when the test
// runs as root (sway refuses root). Answers why it could not start, or an empty text.
QString startSway(QTemporaryDir &runtime, QProcess &sway) {
    const QString config = runtime.filePath("config");
    QFile(config).open(QIODevice::WriteOnly);
    QStringList command{"sway", "-c", config};
    if (geteuid() == 0) {
        const passwd *nobody = getpwnam("nobody");
        if (!nobody || chown(qPrintable(runtime.path()), nobody->pw_uid, nobody->pw_gid) != 0)
            return "the runtime folder cannot be given to nobody";
        command = QStringList{"--reuid=nobody", "--regid=nogroup", "--clear-groups"} + command;
        command.prepend("setpriv");
    }
    QProcessEnvironment environment;
    environment.insert("PATH", qEnvironmentVariable("PATH"));
    environment.insert("XDG_RUNTIME_DIR", runtime.path());
    environment.insert("WLR_BACKENDS", "headless");
    environment.insert("WLR_RENDERER", "pixman");
    environment.insert("WLR_LIBINPUT_NO_DEVICES", "1");
    sway.setProcessEnvironment(environment);
    sway.setStandardOutputFile(QProcess::nullDevice());
    sway.setStandardErrorFile(runtime.filePath("sway.log"));
    sway.start(command.takeFirst(), command);
    if (!sway.waitForStarted())
        return "sway did not start";
    const QString socket = runtime.filePath("wayland-1");
    if (!QTest::qWaitFor([&] { return QFileInfo(socket).exists() || sway.state() == QProcess::NotRunning; }, 10000) ||
        sway.state() == QProcess::NotRunning)
        return "sway made no Wayland socket";
    qputenv("WAYLAND_DISPLAY", socket.toUtf8());
    qputenv("QT_QPA_PLATFORM", "wayland");
    qunsetenv("DISPLAY");
    return {};
}

} // namespace

class TestKeyTapOnWayland : public QObject {
    Q_OBJECT

private slots:
    // No Wayland client can take the keys: the tap there follows the sound output.
    void theTapFollowsTheSoundOutput() {
        QVERIFY(DisplayServer::isWayland());
        QVERIFY(KeyTapBackend::system().followsSoundOutput());
    }
};

int main(int argc, char **argv) {
    QTemporaryDir runtime;
    QProcess sway;
    if (const QString problem = startSway(runtime, sway); !problem.isEmpty()) {
        qWarning("FAIL: %s", qPrintable(problem));
        return 1;
    }
    int status = 0;
    {
        QGuiApplication app(argc, argv);
        TestKeyTapOnWayland test;
        status = QTest::qExec(&test, argc, argv);
    }
    sway.terminate();
    sway.waitForFinished();
    return status;
}

#include "tst_KeyTapOnWayland.moc"
