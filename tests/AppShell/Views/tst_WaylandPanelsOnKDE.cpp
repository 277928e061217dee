// The panel, the volume indicator and remote mode on Qt's wayland platform under a headless KWin
// of the test's own (kwin_wayland --virtual): KWin puts them where the plasma-shell surface asks,
// keeps them out of the task bar, shows the indicator as an on-screen display, and grants remote
// mode's request for the desktop's shortcuts. Where KWin lands them is read back from KWin itself.

#include "AppShell/Views/Indicator/VolumeHUD.h"
#include "Platform/WindowPlacement.h"
#include "support/OnScreenRemoteMode.h"
#include "support/OpenTrayPanel.h"
#include "support/WaylandCompositor.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

using namespace halvorane;
using namespace halvorane::test;

namespace {

constexpr QSize outputSize(1280, 720);
const QString readBackService = QStringLiteral("org.halvorane.test.KWinWindows");

// KWin's view of this process's windows: a KWin script, loaded and run through KWin's scripting
// interface, hands back each window's caption, frame, and what KWin made of it, over D-Bus.
class KWinWindows : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.halvorane.test.KWinWindows")

public:
    bool registerOnBus() {
        QDBusConnection bus = QDBusConnection::sessionBus();
        return m_folder.isValid() &&
               bus.registerObject(QStringLiteral("/"), this, QDBusConnection::ExportScriptableSlots) &&
               bus.registerService(readBackService);
    }

    // KWin's window of this process with that caption; an empty object while there is none.
    QJsonObject window(const QString &caption) {
        for (const QJsonValue &window : windows())
            if (window.toObject().value(QLatin1String("caption")).toString() == caption)
                return window.toObject();
        return {};
    }

public slots:
    Q_SCRIPTABLE void report(const QString &windows) {
        emit reported(QJsonDocument::fromJson(windows.toUtf8()).array());
    }

signals:
    void reported(const QJsonArray &windows);

private:
    QJsonArray windows() {
        const QString name = QStringLiteral("readback%1").arg(++m_runs);
        const QString path = m_folder.filePath(name + QStringLiteral(".js"));
        QFile script(path);
        if (!script.open(QIODevice::WriteOnly))
            return {};
        script.write(QStringLiteral(R"(var found = [];
var windows = workspace.clientList();
for (var i = 0; i < windows.length; ++i) {
    var w = windows[i];
    if (w.pid != %1) continue;
    found.push({caption: w.caption, x: w.frameGeometry.x, y: w.frameGeometry.y, width: w.frameGeometry.width,
                height: w.frameGeometry.height, skipTaskbar: w.skipTaskbar, skipSwitcher: w.skipSwitcher,
                onScreenDisplay: w.onScreenDisplay, active: w.active});
}
callDBus("%2", "/", "%2", "report", JSON.stringify(found));
)")
                         .arg(QCoreApplication::applicationPid())
                         .arg(readBackService)
                         .toUtf8());
        script.close();
        QDBusInterface scripting(QStringLiteral("org.kde.KWin"), QStringLiteral("/Scripting"),
                                 QStringLiteral("org.kde.kwin.Scripting"));
        const QDBusReply<int> id = scripting.call(QStringLiteral("loadScript"), path, name);
        if (!id.isValid())
            return {};
        QSignalSpy reports(this, &KWinWindows::reported);
        QDBusInterface(QStringLiteral("org.kde.KWin"), QLatin1Char('/') + QString::number(id.value()),
                       QStringLiteral("org.kde.kwin.Script"))
            .call(QStringLiteral("run"));
        const bool answered = reports.wait(5000);
        scripting.call(QStringLiteral("unloadScript"), name);
        return answered ? reports.first().first().toJsonArray() : QJsonArray();
    }

    QTemporaryDir m_folder;
    int m_runs = 0;
};

QPoint topLeftOf(const QJsonObject &window) {
    return QPoint(window.value(QLatin1String("x")).toInt(), window.value(QLatin1String("y")).toInt());
}

} // namespace

class TestWaylandPanelsOnKDE : public QObject {
    Q_OBJECT

public:
    explicit TestWaylandPanelsOnKDE(const WaylandCompositor &) {}

private slots:
    void initTestCase() {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland"));
        QCOMPARE(WindowPlacement::system().means(), WindowPlacement::Means::desktopIsAsked);
        QVERIFY(m_kwin.registerOnBus());
    }

    // The panel lands at the output's top right, as on every desktop that lets the program say
    // where, and stays out of the task bar and the window switcher.
    void thePanelIsAtTheTopRight() {
        OpenTrayPanel tray;
        QVERIFY(tray.open());
        const QString title = tray.title();
        QTRY_COMPARE(topLeftOf(m_kwin.window(title)), tray.topRight(outputSize));
        const QJsonObject window = m_kwin.window(title);
        QVERIFY(window.value(QLatin1String("skipTaskbar")).toBool());
        QVERIFY(window.value(QLatin1String("skipSwitcher")).toBool());
        QVERIFY(!window.value(QLatin1String("onScreenDisplay")).toBool());
        QTRY_VERIFY(m_kwin.window(title).value(QLatin1String("active")).toBool());
        tray.item->closePanel();
        QTRY_VERIFY(m_kwin.window(title).isEmpty());
    }

    // The indicator shows as an on-screen display where the program puts it, and never takes the
    // keyboard; shown again after it hid, it lands there again.
    void theIndicatorIsAnOnScreenDisplay() {
        VolumeHUD hud([] { return VolumeHUDView::State(); }, std::chrono::minutes(1));
        std::optional<qsizetype> primary;
        const std::optional<QPoint> expected =
            VolumeHUD::placement(QString(), {}, VolumeHUD::systemScreens(&primary), primary);
        QVERIFY(expected);
        for (int showing = 0; showing < 2; ++showing) {
            hud.showHUD(QString());
            QTRY_COMPARE(topLeftOf(m_kwin.window(QStringLiteral("TV Volume"))), *expected);
            const QJsonObject window = m_kwin.window(QStringLiteral("TV Volume"));
            QVERIFY(window.value(QLatin1String("onScreenDisplay")).toBool());
            QVERIFY(window.value(QLatin1String("skipTaskbar")).toBool());
            QVERIFY(!window.value(QLatin1String("active")).toBool());
            hud.panel()->hide();
            QTRY_VERIFY(m_kwin.window(QStringLiteral("TV Volume")).isEmpty());
        }
    }

    // Remote mode's panel lands at the top right, takes the keyboard, and KWin grants its request
    // for the desktop's shortcuts.
    void remoteModeHoldsTheKeyboard() {
        OnScreenRemoteMode f;
        f.remote().enterRemoteMode();
        auto *panel = static_cast<RemoteModePanel *>(f.remote().panel());
        QVERIFY(panel);
        QTRY_VERIFY(m_kwin.window(QStringLiteral("Remote Mode")).value(QLatin1String("active")).toBool());
        const QJsonObject window = m_kwin.window(QStringLiteral("Remote Mode"));
        QCOMPARE(window.value(QLatin1String("x")).toInt() + window.value(QLatin1String("width")).toInt(),
                 outputSize.width() - 24);
        QCOMPARE(window.value(QLatin1String("y")).toInt(), 10);
        QVERIFY(panel->shortcutInhibitor());
        QTRY_VERIFY(panel->shortcutInhibitor()->isActive());
        f.remote().exitRemoteMode();
        QTRY_VERIFY(m_kwin.window(QStringLiteral("Remote Mode")).isEmpty());
    }

private:
    KWinWindows m_kwin;
};

HALVORANE_TEST_MAIN_ON_WAYLAND_AS(QApplication, TestWaylandPanelsOnKDE, WaylandCompositor::Kind::kwin)

#include "tst_WaylandPanelsOnKDE.moc"
