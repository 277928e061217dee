// The windows as the user opens them, on the services of fake platform layers: the settings window
// from its opening (content made afresh, as for a hidden window) to its first paint, and remote
// mode from its entry to the on-screen remote painted. Medians and maxima over 20 openings; on
// the offscreen platform when no display is set.

#include "AppShell/Views/Kit/TVTextStyle.h"
#include "AppShell/Views/Settings/SettingsWindow.h"
#include "support/FakeServices.h"
#include "support/FakeTVDiscovery.h"
#include "support/OnScreenRemoteMode.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cstdio>

using namespace halvorane;
using namespace halvorane::test;

namespace {

constexpr int runs = 20;

// Waits until the widget has painted once since the filter was put on it.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(QWidget *widget) : m_widget(widget) { widget->installEventFilter(this); }
    ~FirstPaint() override {
        if (m_widget)
            m_widget->removeEventFilter(this);
    }
    bool wait() {
        QTimer limit;
        limit.setSingleShot(true);
        connect(&limit, &QTimer::timeout, &m_loop, &QEventLoop::quit);
        limit.start(5000);
        if (!m_painted)
            m_loop.exec();
        return m_painted;
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint && !m_painted) {
            m_painted = true;
            m_loop.quit();
        }
        return false;
    }

private:
    QPointer<QWidget> m_widget;
    QEventLoop m_loop;
    bool m_painted = false;
};

void report(const char *what, QList<double> milliseconds) {
    std::sort(milliseconds.begin(), milliseconds.end());
    std::printf("  %-44s median %7.2f ms, max %7.2f ms\n", what, milliseconds[milliseconds.size() / 2],
                milliseconds.last());
}

QList<double> settingsOpenings() {
    FakeServices services;
    SettingsWindowController settings(
        *services, [] {},
        SettingsWindowController::Dependencies{[] { return std::make_unique<FakeTVDiscovery>(); }, nullptr,
                                               &services.notices});
    QList<double> times;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        settings.show();
        FirstPaint painted(settings.view());
        if (!painted.wait())
            return {};
        times << clock.nsecsElapsed() / 1e6;
        settings.window()->close();
    }
    return times;
}

QList<double> remoteModeEntries() {
    OnScreenRemoteMode mode;
    QList<double> times;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        mode.remote().enterRemoteMode();
        FirstPaint painted(mode.view());
        if (!painted.wait())
            return {};
        times << clock.nsecsElapsed() / 1e6;
        mode.remote().exitRemoteMode();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return times;
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    applyTVFont();
    const QList<double> settings = settingsOpenings();
    const QList<double> remote = remoteModeEntries();
    std::printf("windows opened, %d times each (%s)\n", runs, qPrintable(QGuiApplication::platformName()));
    if (settings.isEmpty() || remote.isEmpty()) {
        std::printf("  a window was not painted within 5 s\n");
        return 1;
    }
    report("settings window: opening to first paint", settings);
    report("remote mode: entry to the remote painted", remote);
    return 0;
}
