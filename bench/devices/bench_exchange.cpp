// The host's cost of token exchanges, measured on the scripted backend so that only the host's
// work counts: transforms, report handling, registry look-up, the token lock (a real flock on a
// lock file of this benchmark's own) and the command frame.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "core/devices/CommandFrame.h"
#include "core/devices/ConvertorUnit.h"
#include "core/devices/ZerdaDevices.h"
#include "platform/token_lock.h"
#include "tests/support/ScriptedHid.h"

namespace {

using namespace zerda;

struct Setup {
    Setup() {
        lockName = "ZerdaTokenBench-" + std::to_string(::getpid());
        lock = platform::openTokenLock(lockName);
        platform::setTokenLockForTesting(lock.get());
        hid = testing::ScriptedHid::create();
        token = hid->plugQuietly({"0A1B2C3D"});
        token->setResponder([](const protocol::Packet&) {
            return testing::deviceInfoReply(0x80, 0, 512);
        });
        devices::init(hid->backend());
        devices::registry()->SelectDevice(u"0A1B2C3D");
    }
    ~Setup() {
        devices::finish();
        platform::setTokenLockForTesting(nullptr);
        lock.reset();
        for (const char* dir : {"/run/lock/", "/tmp/"}) ::unlink((dir + lockName + ".lock").c_str());
    }
    std::string lockName;
    std::unique_ptr<platform::TokenLock> lock;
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
            auto p = devices::TokenChannel::request(1, protocol::cmd::GetDeviceInfo);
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
                auto p = devices::TokenChannel::request(3, protocol::cmd::ReadData);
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
    const auto key = protocol::serialKey("0A1B2C3D");
    protocol::Packet p{};
    for (auto _ : state) {
        protocol::requestTransform(p, key);
        protocol::replyTransform(p, key);
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_Transforms);

class FigureReporter : public benchmark::ConsoleReporter {
public:
    // Plain tabular output: colour codes would end up in front of the figure line.
    FigureReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.benchmark_name() == "BM_FrameExchange" && run.iterations > 0)
                frameUs = run.GetAdjustedRealTime() * nanosPerUnit(run.time_unit) / 1000.0;
        }
    }
    double frameUs = -1;

private:
    static double nanosPerUnit(benchmark::TimeUnit unit) {
        switch (unit) {
            case benchmark::kSecond: return 1e9;
            case benchmark::kMillisecond: return 1e6;
            case benchmark::kMicrosecond: return 1e3;
            default: return 1;
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::fflush(stdout);
    if (reporter.frameUs >= 0) std::printf("figure exchange_host_us %.2f us\n", reporter.frameUs);
    benchmark::Shutdown();
    return 0;
}
