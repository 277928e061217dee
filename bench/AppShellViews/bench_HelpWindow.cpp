// The help window with the program's whole help document: reading and parsing the document,
// making the window and laying it out with its first topic open (as the user first sees it), and
// laying it out again after each topic is opened in turn. Medians and maxima over 20 runs; on
// the offscreen platform when no display is set.

#include "AppShell/Views/Support/HelpWindow.h"
#include "Platform/UserDefaults.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLayout>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

using namespace halvorane;

namespace {

constexpr int runs = 20;
const QString resources = QStringLiteral(HALVORANE_SOURCE_DIR "/src/AppShell/Resources");

std::optional<QString> shortcut(GlobalHotKeys::Action action) {
    static const QMap<GlobalHotKeys::Action, QString> defaults{{GlobalHotKeys::Action::switchToMac, "⌥⌘M"},
                                                               {GlobalHotKeys::Action::turnOffTV, "⌥⌘X"},
                                                               {GlobalHotKeys::Action::nextInput, "⌥⌘⇥"},
                                                               {GlobalHotKeys::Action::remoteMode, "⌥⌘K"}};
    return defaults.value(action);
}

// Every layout request settled, as before the window paints.
void settle(QWidget *window) {
    for (int level = 0; level < 10; ++level)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    window->layout()->activate();
}

void report(const char *what, QList<double> milliseconds) {
    std::sort(milliseconds.begin(), milliseconds.end());
    std::printf("  %-48s median %7.2f ms, max %7.2f ms\n", what, milliseconds[milliseconds.size() / 2],
                milliseconds.last());
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath("settings.conf"));

    QList<double> parsing, firstLayout, topicLayout;
    qsizetype topics = 0, blocks = 0;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        const QList<HelpTopic> document = HelpDocument::load("Halvorane", "Accessibility", resources);
        parsing << clock.nsecsElapsed() / 1e6;
        topics = document.size();
        blocks = 0;
        for (const HelpTopic &topic : document)
            blocks += topic.blocks.size();

        clock.restart();
        HelpWindowController controller("Halvorane", "Accessibility", shortcut, resources, defaults);
        controller.window()->resize(HelpWindowController::contentSize);
        settle(controller.window());
        firstLayout << clock.nsecsElapsed() / 1e6;

        for (HelpTopicCard *card : controller.view()->cards()) {
            clock.restart();
            controller.view()->toggleTopic(card->topic());
            settle(controller.window());
            topicLayout << clock.nsecsElapsed() / 1e6;
        }
    }
    std::printf("help window, %lld topics and %lld blocks, %d runs (%s)\n", static_cast<long long>(topics),
                static_cast<long long>(blocks), runs, qPrintable(QGuiApplication::platformName()));
    report("read and parse the document", parsing);
    report("make the window, laid out with the first topic", firstLayout);
    report("open one topic and lay out again", topicLayout);
    return topics > 0 ? 0 : 1;
}
