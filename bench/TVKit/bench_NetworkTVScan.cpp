// The network scan of 32 fake TVs on loopback (127.0.0.2 to 127.0.0.33), each answering SSDP and
// serving a renderer description: wall time beside the SSDP window and the single probe time-out,
// and the peak memory. Multicast needs a private namespace:
//   tests/support/private-netns.sh build/bench/bench_NetworkTVScan

#include "TVKit/NetworkTVScan.h"
#include "TVKit/PortProbe.h"
#include "TVKit/SSDPSearch.h"
#include "support/Await.h"
#include "support/FakeDriverProbes.h"
#include "support/FakeSSDPResponder.h"
#include "support/FakeUPnPRenderer.h"
#include "support/PrivateNetwork.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <memory>
#include <sys/resource.h>

using namespace halvorane;

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    // Exit status 0 here makes a run outside the private namespace count as skipped, not failed.
    if (!test::inPrivateNetwork()) {
        std::printf("skipped: %s\n", test::privateNetworkReason());
        return 0;
    }
    test::FakeSSDPResponder responder;
    // Owns the renderers until `main` returns, so they outlive the scan that queries them.
    std::vector<std::unique_ptr<test::FakeUPnPRenderer>> tvs;
    const QString renderer = SSDPSearch::mediaRendererTarget;
    // Last octets 2 to 33 give 32 hosts; all can use port 9197 because each has its own loopback
    // address.
    for (int i = 2; i <= 33; ++i) {
        const QString host = "127.0.0." + QString::number(i);
        tvs.push_back(std::make_unique<test::FakeUPnPRenderer>(QHostAddress(host), 9197));
        responder.answer(host,
                         test::FakeSSDPResponder::reply(renderer, "uuid:tv-" + QString::number(i) + "::" + renderer,
                                                        "http://" + host + ":9197/dmr"));
    }
    test::FakeDriverProbes probes;
    QElapsedTimer timer;
    // Started once the fakes are set up, so their construction stays out of the wall time.
    timer.start();
    const auto hosts = test::await(NetworkTVScan::scan(&probes));
    const qint64 elapsed = timer.elapsed();
    qsizetype tvLike = 0;
    for (const auto &host : hosts)
        tvLike += host.isTVLike;
    rusage usage{};
    // The peak covers the whole process, the 32 fake renderers included, and Linux gives it in
    // KiB.
    getrusage(RUSAGE_SELF, &usage);
    std::printf("hosts=%lld tv_like=%lld wall_ms=%lld ssdp_window_ms=3000 probe_timeout_ms=%lld peak_rss_kib=%ld\n",
                static_cast<long long>(hosts.size()), static_cast<long long>(tvLike), static_cast<long long>(elapsed),
                static_cast<long long>(PortProbe::probeTimeout.count()), usage.ru_maxrss);
    // One host missing or one too many fails the run; the time, the memory and the `tv_like` count
    // are only printed.
    return hosts.size() == 32 ? 0 : 1;
}
