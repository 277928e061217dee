// The drop-down panel: from an XTest click on the tray icon to the panel mapped and painted, and
// from the panel shown to the first status of the TV (a fake renderer on loopback) drawn in it,
// each the median of 50 openings; then the program itself (from its bundle) idle and with the
// panel open, its resident memory beside its idle figure.

#include "AppShell/Views/Panel/StatusItemController.h"
#include "AppShell/Views/Panel/TVMenuView.h"
#include "support/BundledProgram.h"
#include "support/FakeServices.h"
#include "support/FakeUPnPRenderer.h"
#include "support/PrivateSoundServer.h"
#include "support/PrivateXServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QIcon>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#undef Status // Xlib's macro, which would replace the TV store's type
#include <algorithm>
#include <cstdio>

using namespace halvorane;
using namespace halvorane::test;

namespace {

// Measures in two stages on one private X server with a tray host. First main builds the status
// item inside this process, clicks its icon through XTest and pumps the event loop until
// PaintCounter and the TV store show the awaited state. Those objects live in a block that ends
// before programMemory starts the bundled program, whose icon and panel have to be found from
// outside through xwininfo. The X server must be up before QApplication connects to it, and a wait
// that times out ends its stage early.
constexpr int openings = 50;

// Blocks until the tool exits. A tool that cannot be started yields an empty string, which the
// callers read as "window not found".
QString output(const QString &program, const QStringList &arguments) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Takes root window coordinates; screen -1 means the screen the pointer is on. The flush is needed
// because Xlib buffers requests, and the callers wait in the Qt event loop, which does not push
// out this separate connection.
void click(Display *display, const QPoint &at) {
    XTestFakeMotionEvent(display, -1, at.x(), at.y(), CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
}

// Sorts its own copy, so the caller's order stays. With an even count it takes the upper middle
// value: 50 samples give index 25, the 26th smallest. No samples give -1.
double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? -1 : values[values.size() / 2];
}

double milliseconds(const QElapsedTimer &clock) { return double(clock.nsecsElapsed()) / 1e6; }

// Counts the paints of the panel's content.
class PaintCounter : public QObject {
public:
    int paints = 0;
    // Installed on the application, so it sees events for other windows too; only widgets whose
    // window holds a TVMenuView count. The widget type check is what makes the static_cast valid.
    // Returning false lets the paint go on to the widget.
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            qobject_cast<TVMenuView *>(static_cast<QWidget *>(watched)->window()->findChild<TVMenuView *>()))
            ++paints;
        return false;
    }
};

// Reads the kernel's own figure: a line "VmRSS:   51200 kB" gives 51200. A process that has gone,
// or a status without that line, gives -1.
long residentKiB(qint64 pid) {
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    const QString status = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    const auto match = QRegularExpression("VmRSS:\\s+(\\d+) kB").match(status);
    return match.hasMatch() ? match.captured(1).toLong() : -1;
}

// The program's icon in the tray: the geometry of its window inside trayer's panel.
std::optional<QRect> programIcon() {
    // The tree lists a parent before its children, so the icon is looked for only after the tray
    // host's panel line has passed.
    const QStringList lines = output("xwininfo", {"-root", "-tree"}).split('\n');
    bool inPanel = false;
    for (const QString &line : lines) {
        if (line.contains("(\"panel\" \"trayer\")"))
            inPanel = true;
        else if (inPanel && line.contains("\"halvorane\"")) {
            const QString id = line.trimmed().section(' ', 0, 0);
            // Asks again by window id, because XTest needs positions on the root window and this
            // form of the output labels the absolute ones. A label that is not found reads as 0.
            const QString info = output("xwininfo", {"-id", id});
            const auto number = [&info](const char *label) {
                return QRegularExpression(QString(label) + ":\\s+(-?\\d+)").match(info).captured(1).toInt();
            };
            return QRect(number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"),
                         number("Height"));
        }
    }
    return std::nullopt;
}

// IsViewable means that the window and its ancestors are all mapped. Before the panel window
// exists the output lacks the phrase, so this can be polled from the start.
bool panelMapped() { return output("xwininfo", {"-name", "Halvorane panel"}).contains("Map State: IsViewable"); }

void programMemory(Display *display, const QString &pulse) {
    BundledProgram program;
    QProcessEnvironment env;
    env.insert("PULSE_SERVER", pulse);
    program.start(env);
    std::optional<QRect> icon;
    // The condition stores the icon as it polls, so its geometry is at hand for the click once the
    // wait succeeds.
    if (!runUntil([&] { return (icon = programIcon()).has_value(); }, 15000)) {
        std::printf("program: no tray icon seen\n");
        return;
    }
    QEventLoop settle;
    QTimer::singleShot(1000, &settle, &QEventLoop::quit);
    settle.exec();
    // Read before the click, since opening the panel would add to the idle figure.
    const long idle = residentKiB(program.pid());
    click(display, icon->center());
    if (!runUntil(panelMapped, 5000)) {
        std::printf("program: the panel did not open\n");
        return;
    }
    QTimer::singleShot(1000, &settle, &QEventLoop::quit);
    settle.exec();
    std::printf("program: resident memory idle %ld KiB, with the panel open %ld KiB\n", idle,
                residentKiB(program.pid()));
    program.terminate();
}

} // namespace

int main(int argc, char **argv) {
    PrivateXServer x;
    if (const QString why = x.start(); !why.isEmpty()) {
        std::printf("skipped: %s\n", qPrintable(why));
        return 0;
    }
    QApplication app(argc, argv);
    PrivateSoundServer sound;
    QProcess tray;
    tray.start("trayer", {"--edge", "top", "--align", "right", "--widthtype", "request", "--height", "32",
                          "--SetDockType", "true", "--transparent", "false"});
    if (!tray.waitForStarted()) {
        std::printf("skipped: needs trayer\n");
        return 0;
    }
    Display *display = XOpenDisplay(nullptr);

    {
        FakeServices services;
        FakeUPnPRenderer renderer;
        renderer.setVolume(23);
        services->tvStore().selectTV(TVRecord(renderer));
        QPixmap shape(22, 22);
        shape.fill(Qt::black);
        StatusItemController item(*services, {}, QIcon(shape));
        // The tray host is aligned to the right edge, so an x above 0 serves as the sign that the
        // icon has been placed there.
        if (!runUntil([&] { return item.trayIcon() && item.trayIcon()->geometry().x() > 0; }, 5000)) {
            std::printf("skipped: the icon was not embedded\n");
            return 0;
        }
        const QPoint icon = item.trayIcon()->geometry().center();
        PaintCounter counter;
        app.installEventFilter(&counter);
        QList<double> shown, firstStatus;
        TVStore &store = services->tvStore();
        for (int opening = 0; opening < openings; ++opening) {
            // Cleared before the click, or paints left from the previous opening would end the
            // wait as soon as the panel is visible.
            counter.paints = 0;
            QElapsedTimer clock;
            clock.start();
            click(display, icon);
            // Visibility alone is not enough: a widget reports itself visible before its first
            // paint.
            if (!runUntil([&] { return item.panel().isVisible() && counter.paints > 0; }, 5000))
                break;
            shown << milliseconds(clock);
            // The refresh made the status "checking"; the first answer is drawn after it.
            QElapsedTimer fromShown;
            fromShown.start();
            // The paints so far belong to the opening itself. If 3 were counted by now, the wait
            // below needs a reachable status and a count of at least 4.
            const int paintsBefore = counter.paints;
            if (!runUntil(
                    [&] {
                        return store.status().kind() == TVStore::Status::Kind::reachable &&
                               counter.paints > paintsBefore;
                    },
                    5000))
                break;
            firstStatus << milliseconds(fromShown);
            // The same click closes the panel again. The loop waits until it is hidden, or the
            // next click could close it instead of opening it.
            click(display, icon);
            if (!runUntil([&] { return !item.panel().isVisible(); }, 5000))
                break;
        }
        app.removeEventFilter(&counter);
        // Each count is printed with its median because a timeout leaves the loop early; one while
        // waiting for the status leaves one more sample here than in the second list.
        std::printf("tray click to panel shown: median %.2f ms over %lld openings\n", median(shown),
                    static_cast<long long>(shown.size()));
        std::printf("panel shown to first status drawn: median %.2f ms over %lld openings\n", median(firstStatus),
                    static_cast<long long>(firstStatus.size()));
    }

    // An empty string means the server started. The in-process stage has run without it; only the
    // bundled program is given its address.
    if (sound.start("speakers", "device.description=Speakers").isEmpty())
        programMemory(display, sound.address());
    else
        std::printf("program memory skipped: no sound server\n");
    XCloseDisplay(display);
    tray.terminate();
    tray.waitForFinished();
    return 0;
}
