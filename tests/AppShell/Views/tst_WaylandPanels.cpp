// The panel and remote mode on Qt's wayland platform under a headless sway of the test's own: the
// panel floats at the top right of the output, remote mode takes the keys sent to the seat and,
// while it is shown, keeps sway's own bindings from firing.

#include "AppShell/Views/Panel/StatusItemController.h"
#include "Platform/SwayIPC.h"
#include "Platform/WaylandConnection.h"
#include "support/Artefacts.h"
#include "support/FakeServices.h"
#include "support/FakeStatusNotifierWatcher.h"
#include "support/OnScreenRemoteMode.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using namespace halvorane;
using namespace halvorane::test;
using Plain = TVRemoteKey::Plain;

namespace {

constexpr QSize outputSize(1280, 800);
const QString boundKey = QStringLiteral("F9");

// sway without a display (headless backend, pixman renderer, no input devices) in a runtime folder
// of its own, made this process's Wayland display. sway refuses to run as root: then it runs as
// nobody, and this process reaches its sockets as root. Its one binding, for `boundKey`, makes a
// file, so a test sees whether the binding fired. The seat has a keyboard from the start, as a
// desktop's has (a window focused before the seat has one never hears of a later keyboard): an
// idle virtual keyboard that lasts as long as sway.
class HeadlessSway {
public:
    ~HeadlessSway() {
        for (QProcess *process : {&m_keyboard, &m_process}) {
            process->terminate();
            if (!process->waitForFinished(3000))
                process->kill();
            process->waitForFinished(3000);
        }
    }

    // Starts sway, waits for its sockets and points the environment at them; answers why it could
    // not, or an empty text.
    QString start() {
        if (!m_dir.isValid())
            return QStringLiteral("no temporary folder");
        const QString config = m_dir.filePath(QStringLiteral("config"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return file.errorString();
        file.write(QStringLiteral("xwayland disable\noutput HEADLESS-1 mode %1x%2\nbindsym %3 exec touch %4\n")
                       .arg(outputSize.width())
                       .arg(outputSize.height())
                       .arg(boundKey, firedFile())
                       .toUtf8());
        file.close();
        QDir(m_dir.path()).mkdir(QStringLiteral("run"));
        QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                                                QFile::ExeOther);
        QFile::setPermissions(config, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
        QStringList command{QStringLiteral("sway"), QStringLiteral("-c"), config};
        if (geteuid() == 0) {
            if (chown(qPrintable(runtimeDir()), 65534, 65534) != 0)
                return QStringLiteral("cannot hand the runtime folder to nobody");
            command = QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=nobody"),
                                  QStringLiteral("--regid=nogroup"), QStringLiteral("--clear-groups")} +
                      command;
        }
        QFile::setPermissions(runtimeDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir());
        environment.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
        environment.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
        environment.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));
        for (const char *name : {"WAYLAND_DISPLAY", "DISPLAY", "SWAYSOCK"})
            environment.remove(QString::fromLatin1(name));
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.start(command.takeFirst(), command);
        if (!m_process.waitForStarted())
            return QStringLiteral("sway: ") + m_process.errorString();
        QDeadlineTimer deadline(10000);
        QString socket;
        while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
            const QStringList ipc = QDir(runtimeDir()).entryList({QStringLiteral("sway-ipc.*.sock")}, QDir::System);
            if (!ipc.isEmpty() && QFile::exists(runtimeDir() + QStringLiteral("/wayland-1"))) {
                socket = runtimeDir() + QLatin1Char('/') + ipc.first();
                break;
            }
            QThread::msleep(20);
        }
        if (socket.isEmpty())
            return QStringLiteral("sway did not start");
        qputenv("XDG_RUNTIME_DIR", runtimeDir().toUtf8());
        qputenv("WAYLAND_DISPLAY", "wayland-1");
        qputenv("SWAYSOCK", socket.toUtf8());
        qputenv("QT_QPA_PLATFORM", "wayland");
        qunsetenv("DISPLAY");
        m_keyboard.start(QStringLiteral("wtype"), {QStringLiteral("-s"), QStringLiteral("3600000")});
        if (!m_keyboard.waitForStarted())
            return QStringLiteral("wtype: ") + m_keyboard.errorString();
        while (!deadline.hasExpired()) {
            QProcess inputs;
            inputs.start(QStringLiteral("swaymsg"), {QStringLiteral("-t"), QStringLiteral("get_inputs")});
            if (inputs.waitForFinished() && inputs.readAllStandardOutput().contains("\"keyboard\""))
                return {};
            QThread::msleep(20);
        }
        return QStringLiteral("the seat got no keyboard");
    }

    QString runtimeDir() const { return m_dir.filePath(QStringLiteral("run")); }
    QString firedFile() const { return runtimeDir() + QStringLiteral("/fired"); }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QProcess m_keyboard;
};

// The program's window of a title in sway's tree; an empty object while there is none.
QJsonObject findNode(const QJsonObject &node, const QString &title) {
    if (node.value(QLatin1String("pid")).toInteger() == QCoreApplication::applicationPid() &&
        node.value(QLatin1String("name")).toString() == title)
        return node;
    for (const char *children : {"nodes", "floating_nodes"})
        for (const QJsonValue &child : node.value(QLatin1String(children)).toArray())
            if (QJsonObject found = findNode(child.toObject(), title); !found.isEmpty())
                return found;
    return {};
}

QJsonObject swayWindow(const QString &title) {
    const SwayIPC::Reply tree = SwayIPC::request(SwayIPC::getTree, {});
    return tree.document ? findNode(tree.document->object(), title) : QJsonObject();
}

QRect rectOf(const QJsonObject &node) {
    const QJsonObject rect = node.value(QLatin1String("rect")).toObject();
    return QRect(rect.value(QLatin1String("x")).toInt(), rect.value(QLatin1String("y")).toInt(),
                 rect.value(QLatin1String("width")).toInt(), rect.value(QLatin1String("height")).toInt());
}

// Keys sent to sway's seat as a keyboard would, in one call (a new virtual keyboard loses its first
// key, so a pause comes first).
bool typeKeys(const QStringList &keys) {
    QStringList arguments{QStringLiteral("-s"), QStringLiteral("300")};
    for (const QString &key : keys)
        arguments << QStringLiteral("-k") << key << QStringLiteral("-s") << QStringLiteral("50");
    return QProcess::execute(QStringLiteral("wtype"), arguments) == 0;
}

// The output as sway shows it, with a window drawn in each appearance, for a person to look at
// (grim, through sway's screen copy).
bool screenshotInBothAppearances(QWidget *window, const QString &name) {
    for (const char *appearance : {"light", "dark"}) {
        window->setProperty(TVPalette::appearanceProperty, appearance);
        window->repaint();
        WaylandConnection::shared()->roundtrip();
        if (QProcess::execute(QStringLiteral("grim"),
                              {artefact(name + QLatin1Char('-') + QLatin1String(appearance))}) != 0)
            return false;
    }
    window->setProperty(TVPalette::appearanceProperty, QVariant());
    return true;
}

QIcon shippedTemplate() {
    QIcon icon;
    icon.addFile(HALVORANE_SOURCE_DIR "/src/AppShell/Resources/MenuBarIcon.png");
    return icon;
}

} // namespace

class TestWaylandPanels : public QObject {
    Q_OBJECT

public:
    explicit TestWaylandPanels(const HeadlessSway &sway) : m_sway(sway) {}

private slots:
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland")); }

    // The tray gives no place for the icon: the panel floats on every workspace at the output's top
    // right, its content 8 points in from the right edge and 5 points below the top.
    void thePanelFloatsAtTheTopRight() {
        FakeStatusNotifierWatcher watcher;
        QVERIFY(watcher.registerOnBus());
        FakeServices services;
        StatusItemController item(*services, {}, shippedTemplate());
        QTRY_VERIFY(item.trayIcon());
        item.togglePanel();
        QVERIFY(item.panel().isVisible());
        const QString title = item.panel().panel()->windowTitle();
        const QSize content = item.panel().content()->size();
        const QRect expected(outputSize.width() - 8 - content.width() - TVPanelController::shadowMargin,
                             5 - TVPanelController::shadowMargin, 0, 0);
        QTRY_COMPARE(rectOf(swayWindow(title)).topLeft(), expected.topLeft());
        const QJsonObject window = swayWindow(title);
        QCOMPARE(window.value(QLatin1String("type")).toString(), QStringLiteral("floating_con"));
        QVERIFY(window.value(QLatin1String("sticky")).toBool());
        QTRY_VERIFY(swayWindow(title).value(QLatin1String("focused")).toBool());
        QVERIFY(screenshotInBothAppearances(item.panel().panel(), QStringLiteral("sway-panel")));
        item.closePanel();
        QTRY_VERIFY(swayWindow(title).isEmpty());
    }

    // Remote mode's panel takes the keyboard: keys typed reach the TV, and sway's binding does not
    // fire while the panel holds the desktop's shortcuts; once remote mode ends it fires again.
    void remoteModeHoldsTheKeyboard() {
        OnScreenRemoteMode f;
        f.remote().enterRemoteMode();
        auto *panel = static_cast<RemoteModePanel *>(f.remote().panel());
        QVERIFY(panel);
        QTRY_VERIFY(swayWindow(QStringLiteral("Remote Mode")).value(QLatin1String("focused")).toBool());
        const QJsonObject window = swayWindow(QStringLiteral("Remote Mode"));
        QCOMPARE(window.value(QLatin1String("type")).toString(), QStringLiteral("floating_con"));
        const QRect rect = rectOf(window);
        QCOMPARE(rect.right(), outputSize.width() - 24 - 1);
        QCOMPARE(rect.top(), 10);
        QVERIFY(panel->shortcutInhibitor());
        QTRY_VERIFY(panel->shortcutInhibitor()->isActive());

        QVERIFY(screenshotInBothAppearances(f.panelWindow(), QStringLiteral("sway-remote-mode")));

        QVERIFY(typeKeys({QStringLiteral("Right"), boundKey, QStringLiteral("Left")}));
        QTRY_COMPARE(f.tv->sent, (QList<TVRemoteKey>{Plain::right, Plain::left}));
        QVERIFY(!QFile::exists(m_sway.firedFile()));
        QVERIFY(f.remote().panel());

        f.remote().exitRemoteMode();
        QTRY_VERIFY(swayWindow(QStringLiteral("Remote Mode")).isEmpty());
        QVERIFY(typeKeys({boundKey}));
        QTRY_VERIFY(QFile::exists(m_sway.firedFile()));
        QCOMPARE(f.tv->sent.size(), 2);
    }

private:
    const HeadlessSway &m_sway;
};

int main(int argc, char *argv[]) {
    HeadlessSway sway;
    if (const QString problem = sway.start(); !problem.isEmpty()) {
        qCritical("FAIL: %s", qPrintable(problem));
        return 1;
    }
    QApplication application(argc, argv);
    TestWaylandPanels test(sway);
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_WaylandPanels.moc"
