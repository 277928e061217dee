// Probing the 17 known TV ports of a host where every port is silent: the probes run together,
// so the wall time stays near one probe time-out (1 s), not 17.

#include "TVKit/PortProbe.h"
#include "support/Await.h"
#include "support/SilentPort.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <memory>

using namespace halvorane;

static void BM_SeventeenSilentPorts(benchmark::State &state) {
    std::vector<std::unique_ptr<test::SilentPort>> silent;
    QList<quint16> ports;
    for (int i = 0; i < 17; ++i) {
        silent.push_back(std::make_unique<test::SilentPort>());
        if (!silent.back()->isValid()) {
            state.SkipWithError("this kernel accepts connections beyond a full listen queue");
            return;
        }
        ports.append(silent.back()->port());
    }
    for (auto _ : state) {
        const auto open = test::await(PortProbe::openPorts(QStringLiteral("127.0.0.1"), ports));
        benchmark::DoNotOptimize(open);
    }
    state.counters["ports"] = double(ports.size());
    state.counters["probe_timeout_s"] = std::chrono::duration<double>(PortProbe::probeTimeout).count();
}
BENCHMARK(BM_SeventeenSilentPorts)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
