// The panel and remote mode on Qt's wayland platform under a headless sway of the test's own: the
// panel floats at the top right of the output, remote mode takes the keys sent to the seat and,
// while it is shown, keeps sway's own bindings from firing.

#include "AppShell/Views/Indicator/VolumeHUD.h"
#include "Platform/SwayIPC.h"
#include "Platform/WaylandConnection.h"
#include "Platform/WindowPlacement.h"
#include "support/Artefacts.h"
#include "support/OnScreenRemoteMode.h"
#include "support/OpenTrayPanel.h"
#include "support/WaylandCompositor.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QRasterWindow>
#include <QtTest>

using namespace halvorane;
using namespace halvorane::test;
using Plain = TVRemoteKey::Plain;

namespace {

constexpr QSize outputSize(1280, 720);
const QString boundKey = QStringLiteral("F9");

// sway whose one binding, for `boundKey`, makes a file in its runtime folder, so that a test sees
// whether it fired; its seat has a keyboard from the start, as a desktop's has.
WaylandCompositor::Options swayWithBinding() {
    WaylandCompositor::Options options;
    options.swayConfiguration = "bindsym " + boundKey.toUtf8() + " exec touch \"$XDG_RUNTIME_DIR/fired\"";
    options.keyboard = true;
    return options;
}

QString firedFile(const WaylandCompositor &sway) { return sway.runtimeDir() + QStringLiteral("/fired"); }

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
// key, so a pause comes first); answers wtype's error, or an empty text.
QString typeKeys(const WaylandCompositor &sway, const QStringList &keys) {
    QStringList arguments{QStringLiteral("-s"), QStringLiteral("300")};
    for (const QString &key : keys)
        arguments << QStringLiteral("-k") << key << QStringLiteral("-s") << QStringLiteral("50");
    return sway.wtype(arguments);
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

// A window that says how many connections watch its end.
class WatchedWindow : public QRasterWindow {
public:
    int endWatchers() const { return receivers(SIGNAL(destroyed(QObject *))); }
};

} // namespace

class TestWaylandPanels : public QObject {
    Q_OBJECT

public:
    explicit TestWaylandPanels(const WaylandCompositor &sway) : m_sway(sway) {}

private slots:
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland")); }

    // The panel floats on every workspace at the output's top right.
    void thePanelFloatsAtTheTopRight() {
        OpenTrayPanel tray;
        QVERIFY(tray.open());
        const QString title = tray.title();
        QTRY_COMPARE(rectOf(swayWindow(title)).topLeft(), tray.topRight(outputSize));
        const QJsonObject window = swayWindow(title);
        QCOMPARE(window.value(QLatin1String("type")).toString(), QStringLiteral("floating_con"));
        QVERIFY(window.value(QLatin1String("sticky")).toBool());
        QTRY_VERIFY(swayWindow(title).value(QLatin1String("focused")).toBool());
        QVERIFY(screenshotInBothAppearances(tray.item->panel().panel(), QStringLiteral("sway-panel")));
        tray.item->closePanel();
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

        QCOMPARE(typeKeys(m_sway, {QStringLiteral("Right"), boundKey, QStringLiteral("Left")}), QString());
        QTRY_COMPARE(f.tv->sent, (QList<TVRemoteKey>{Plain::right, Plain::left}));
        QVERIFY(!QFile::exists(firedFile(m_sway)));
        QVERIFY(f.remote().panel());

        f.remote().exitRemoteMode();
        QTRY_VERIFY(swayWindow(QStringLiteral("Remote Mode")).isEmpty());
        QCOMPARE(typeKeys(m_sway, {boundKey}), QString());
        QTRY_VERIFY(QFile::exists(firedFile(m_sway)));
        QCOMPARE(f.tv->sent.size(), 2);
    }

    // The volume indicator floats where it shows on X11, on every workspace, and never takes the
    // keyboard from the window that has it.
    void theIndicatorFloatsWithoutTheFocus() {
        OpenTrayPanel tray;
        QVERIFY(tray.open());
        QTRY_VERIFY(swayWindow(tray.title()).value(QLatin1String("focused")).toBool());
        VolumeHUD hud([] { return VolumeHUDView::State(); }, std::chrono::minutes(1));
        std::optional<qsizetype> primary;
        const std::optional<QPoint> expected =
            VolumeHUD::placement(QString(), {}, VolumeHUD::systemScreens(&primary), primary);
        QVERIFY(expected);
        for (int showing = 0; showing < 2; ++showing) {
            hud.showHUD(QString());
            QTRY_COMPARE(rectOf(swayWindow(QStringLiteral("TV Volume"))).topLeft(), *expected);
            const QJsonObject window = swayWindow(QStringLiteral("TV Volume"));
            QCOMPARE(window.value(QLatin1String("type")).toString(), QStringLiteral("floating_con"));
            QVERIFY(window.value(QLatin1String("sticky")).toBool());
            QVERIFY(!window.value(QLatin1String("focused")).toBool());
            QVERIFY(swayWindow(tray.title()).value(QLatin1String("focused")).toBool());
            hud.panel()->hide();
            QTRY_VERIFY(swayWindow(QStringLiteral("TV Volume")).isEmpty());
        }
        tray.item->closePanel();
    }

    // A window placed at each of its showings lands where it is asked to each time, and is watched
    // for its end once, however often it is shown.
    void aWindowShownAgainIsWatchedOnce() {
        WatchedWindow window;
        window.setTitle(QStringLiteral("Shown Again"));
        window.resize(200, 100);
        std::optional<int> watchers;
        for (const QPoint topLeft : {QPoint(40, 30), QPoint(300, 200), QPoint(600, 400)}) {
            WindowPlacement::system().place(&window, topLeft, WindowPlacement::Role::panel);
            window.show();
            QTRY_COMPARE(rectOf(swayWindow(window.title())).topLeft(), topLeft);
            window.hide();
            QTRY_VERIFY(swayWindow(window.title()).isEmpty());
            if (!watchers)
                watchers = window.endWatchers();
            QCOMPARE(window.endWatchers(), *watchers);
        }
    }

private:
    const WaylandCompositor &m_sway;
};

HALVORANE_TEST_MAIN_ON_WAYLAND_AS(QApplication, TestWaylandPanels, WaylandCompositor::Kind::sway, swayWithBinding())

#include "tst_WaylandPanels.moc"
