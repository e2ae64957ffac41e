// The host's cost of token exchanges, measured on the scripted backend so that only the host's
// work counts: transforms, report handling, registry look-up, the token lock (a real flock on a
// lock file of this benchmark's own) and the command frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <optional>
#include <string>

#include "bench/support/FigureReporter.h"
#include "core/devices/CommandFrame.h"
#include "core/devices/ConvertorUnit.h"
#include "core/devices/ZerdaDevices.h"
#include "tests/support/PrivateTokenLock.h"
#include "tests/support/ScopedServices.h"
#include "tests/support/ScriptedHid.h"

namespace {

using namespace zerda;

struct Setup {
    Setup() {
        platform::Services record = platform::systemServices();
        record.tokenLock = lock.lock();
        services.emplace(std::move(record));
        hid = testing::ScriptedHid::create();
        token = hid->plugQuietly({"0A1B2C3D"});
        token->setResponder(
            [](const wire::Packet&) { return testing::deviceInfoReply(0x80, 0, 512); });
        devices::init(hid->backend());
        devices::registry()->SelectDevice(u"0A1B2C3D");
    }
    ~Setup() {
        devices::finish();
        services.reset();
    }
    testing::PrivateTokenLock lock{"ZerdaTokenBench"};
    std::optional<testing::ScopedServices> services;
    std::shared_ptr<testing::ScriptedHid> hid;
    std::shared_ptr<testing::ScriptedDevice> token;
};

Setup& setup() {
    static Setup s;
    return s;
}

// One command of one exchange: lock, identity check, exchange, status, release.
void BM_FrameExchange(benchmark::State& state) {
    setup();
    for (auto _ : state) {
        devices::runTokenCommand({}, [](devices::TokenChannel& token) {
            auto p = devices::TokenChannel::request(1, wire::cmd::GetDeviceInfo);
            token.transact(p, 2);
            benchmark::DoNotOptimize(p);
        });
        setup().token->clearRecords();
    }
}
BENCHMARK(BM_FrameExchange);

// Exchanges of a long block under one lock hold (per exchange).
void BM_BlockExchange(benchmark::State& state) {
    setup();
    constexpr int kPackets = 64;
    for (auto _ : state) {
        devices::runTokenCommand({}, [](devices::TokenChannel& token) {
            for (int k = 0; k < kPackets; ++k) {
                auto p = devices::TokenChannel::request(3, wire::cmd::ReadData);
                if (!token.transact(p, 2)) return;
                benchmark::DoNotOptimize(p);
            }
        });
        setup().token->clearRecords();
    }
    state.SetItemsProcessed(state.iterations() * kPackets);
}
BENCHMARK(BM_BlockExchange);

// The two transforms alone.
void BM_Transforms(benchmark::State& state) {
    const auto key = wire::serialKey("0A1B2C3D");
    wire::Packet p{};
    for (auto _ : state) {
        wire::requestTransform(p, key);
        wire::replyTransform(p, key);
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_Transforms);

}  // namespace

int main(int argc, char** argv) {
    bench::FigureReporter reporter;
    bench::runBenchmarks(argc, argv, reporter);
    if (const auto t = reporter.timing("BM_FrameExchange")) {
        bench::printFigure("exchange_host_us", t->realSeconds * 1e6, "us");
    }
    return 0;
}
