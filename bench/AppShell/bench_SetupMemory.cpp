// Resident memory of the program (from its bundle, on an X server and a sound server of its own)
// with the set-up window open, as a new user first sees it (no TV chosen: set-up opens at launch
// and searches), beside the program idle with a TV chosen (a fake renderer on loopback). Three
// runs each. Run it in a network namespace of its own (tests/support/private-netns.sh): set-up's
// search sends SSDP.

#include "Platform/UserDefaults.h"
#include "support/BundledProgram.h"
#include "support/FakeUPnPRenderer.h"
#include "support/PrivateNetwork.h"
#include "support/PrivateSoundServer.h"
#include "support/PrivateXServer.h"
#include "support/TVRecord.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <cstdio>

using namespace halvorane;
using namespace halvorane::test;

namespace {

constexpr int runs = 3;

long residentKiB(qint64 pid) {
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    const QString status = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    const auto match = QRegularExpression("VmRSS:\\s+(\\d+) kB").match(status);
    return match.hasMatch() ? match.captured(1).toLong() : -1;
}

bool setupWindowShown() {
    QProcess process;
    process.start("xwininfo", {"-name", "Set Up Halvorane"});
    process.waitForFinished();
    return QString::fromUtf8(process.readAllStandardOutput()).contains("Map State: IsViewable");
}

void settle() {
    QEventLoop loop;
    QTimer::singleShot(1000, &loop, &QEventLoop::quit);
    loop.exec();
}

// The resident memory once launched and settled: with a TV chosen, or with set-up open.
long measure(const QString &pulse, const FakeUPnPRenderer *chosen) {
    BundledProgram program;
    if (chosen)
        UserDefaults(program.configFolder() + "/Halvorane/Halvorane.conf")
            .setData("selectedTV", TVRecord(*chosen).record().encoded());
    QProcessEnvironment env;
    env.insert("PULSE_SERVER", pulse);
    if (!program.start(env))
        return -1;
    const bool ready = chosen ? runUntil([&] { return program.logText().contains("] [app] Launch: "); }, 15000)
                              : runUntil(setupWindowShown, 15000);
    if (!ready)
        return -1;
    settle();
    const long kib = residentKiB(program.pid());
    program.terminate();
    return kib;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (!inPrivateNetwork()) {
        std::printf("skipped: %s\n", privateNetworkReason());
        return 0;
    }
    PrivateXServer x;
    PrivateSoundServer sound;
    if (QString why = x.start();
        !why.isEmpty() || !(why = sound.start("speakers", "device.description=Speakers")).isEmpty()) {
        std::printf("skipped: %s\n", qPrintable(why));
        return 0;
    }
    FakeUPnPRenderer renderer;
    for (int run = 1; run <= runs; ++run)
        std::printf("run %d: resident memory idle with a TV chosen %ld KiB, with set-up open %ld KiB\n", run,
                    measure(sound.address(), &renderer), measure(sound.address(), nullptr));
    return 0;
}
