// A Roku key right after the TV restarted, over a real link (the veth pair of
// tests/support/link-local-netns.sh): when the key reaches the TV and when its press ends, beside
// the kernel's neighbour entry for the TV, for a TV whose fake restarted in place, one whose port
// is closed at the press, and one that came back with a new MAC address (as a restarted network
// namespace does) while the computer's entry still holds the old one.
// Run it as: tests/support/link-local-netns.sh build/bench/bench_RokuAfterRestart [inplace|closed|newMAC]

#include "Platform/Error.h"
#include "TVKit/TVRemoteControl.h"
#include "TVKit/TVStore.h"
#include "support/Await.h"
#include "support/FakeRokuTV.h"
#include "support/PrivateNetwork.h"
#include "support/StoreFixture.h"
#include "support/TVRecord.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>
#include <cstdio>

using namespace halvorane;
using test::FakeRokuTV;

namespace {

const QString tvHost = QString::fromLatin1(test::tvLinkAddress);
QElapsedTimer wall;

QString sh(const QString &command) {
    QProcess p;
    p.start(QStringLiteral("sh"), {QStringLiteral("-c"), command});
    p.waitForFinished(5000);
    return QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError()).trimmed();
}
QString onTVSh(const QString &command) {
    return sh(QStringLiteral("nsenter --net=$HALVORANE_TV_NETNS sh -c '") + command + QStringLiteral("'"));
}
void show(const char *what) {
    std::printf("  [%6lld ms] %s: neigh {%s} route {%s}\n", wall.elapsed(), what,
                qPrintable(sh("ip neigh show dev veth-app")), qPrintable(sh("ip route | tr '\\n' ';'")));
    std::fflush(stdout);
}

std::unique_ptr<FakeRokuTV> makeTV() {
    std::unique_ptr<FakeRokuTV> fake;
    test::onTVSide([&] { fake = std::make_unique<FakeRokuTV>(tvHost); });
    return fake;
}

// Presses Up and prints when it arrived and when the press ended.
void press(TVStore &store, FakeRokuTV *tv, const char *label) {
    QElapsedTimer clock;
    clock.start();
    qint64 arrived = -1;
    QMetaObject::Connection seen;
    if (tv)
        seen = QObject::connect(tv, &FakeRokuTV::keyPressed, [&] { arrived = clock.elapsed(); });
    QString outcome = QStringLiteral("sent");
    try {
        test::await(store.keyRemote()->sendRemoteKey(TVRemoteKey::Plain::up));
    } catch (const std::exception &error) {
        outcome = messageOf(error);
    }
    std::printf("%s: arrived %lld ms, ended %lld ms (%s)\n", label, arrived, clock.elapsed(), qPrintable(outcome));
    std::fflush(stdout);
    QObject::disconnect(seen);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    wall.start();
    if (!test::onLinkLocalNetwork()) {
        std::printf("skipped\n");
        return 0;
    }
    test::StoreFixture fixture(test::StoreFixture::Secrets::fresh);
    TVStore &store = *fixture.store;
    auto tv = makeTV();
    store.selectTV(test::TVRecord(TVDriverKind::roku).host(tvHost).udn(QStringLiteral("roku:lab")));
    const QString which = argc > 1 ? QString::fromLatin1(argv[1]) : QStringLiteral("all");

    press(store, tv.get(), "warm 1");
    press(store, tv.get(), "warm 2");
    show("warm");

    if (which == u"all" || which == u"inplace") {
        tv.reset();
        tv = makeTV();
        press(store, tv.get(), "fake restarted in place");
    }
    if (which == u"all" || which == u"closed") {
        // The TV's port closed at the press and back 0.5 s later.
        tv.reset();
        std::unique_ptr<FakeRokuTV> later;
        QTimer::singleShot(500, [&] { later = makeTV(); });
        press(store, nullptr, "port closed, back 0.5 s after");
        QElapsedTimer waited;
        waited.start();
        while (!later && waited.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        tv = std::move(later);
        press(store, tv.get(), "next key");
    }
    if (which == u"all" || which == u"newMAC") {
        tv.reset();
        onTVSh("ip link set veth-tv address 02:00:00:00:77:04");
        sh("ip neigh change 169.254.77.2 lladdr $(ip neigh show dev veth-app | cut -d\\  -f3) dev veth-app nud stale");
        tv = makeTV();
        show("new MAC, the old one stale in the entry");
        press(store, tv.get(), "key to the new MAC");
        // What the key sender does after a connection error: the status check and relocation.
        QElapsedTimer check;
        check.start();
        test::await(store.refreshStatus());
        std::printf("status check after the failed key: %lld ms\n", check.elapsed());
        show("after the check");
        for (int i = 0; i < 4; ++i) {
            press(store, tv.get(), "key to the new MAC");
            show("after");
        }
    }
    fixture.closeStore();
    return 0;
}
