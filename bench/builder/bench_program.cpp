// The programming sequence on a virtual token in this process, host side included (command frames,
// token lock, transforms, the token's state file): one full recipe with a 1024-bit RSA key pair.
// Prints `figure builder_program_vtoken_ms <v> ms` and `figure builder_exchanges_per_token <n>`.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>

#include "bench/support/FigureReporter.h"
#include "builder/model/ProgrammingSequence.h"
#include "core/devices/ConvertorUnit.h"
#include "core/devices/ErrorTable.h"
#include "core/devices/ZerdaDevices.h"
#include "tests/support/TempDir.h"
#include "tests/support/VirtualTokens.h"
#include "vtoken/TokenStore.h"
#include "vtoken/VirtualHid.h"

namespace {

using namespace zerda;

// All CountingDevice objects share this counter. BM_ProgramVirtualToken1024 resets it to zero
// before its loop.
std::atomic<long> gExchanges{0};

// Counts the set-feature reports (one per exchange) of the devices it opens.
class CountingDevice final : public platform::HidDevice {
  public:
    explicit CountingDevice(std::unique_ptr<platform::HidDevice> inner)
        : inner_(std::move(inner)) {}
    bool setFeature(std::span<const uint8_t> report) override {
        // The report is counted before it is forwarded, so a report the inner device rejects is
        // still counted.
        ++gExchanges;
        return inner_->setFeature(report);
    }
    bool getFeature(std::span<uint8_t> report) override { return inner_->getFeature(report); }

  private:
    std::unique_ptr<platform::HidDevice> inner_;
};

class CountingBackend final : public platform::HidBackend {
  public:
    explicit CountingBackend(std::unique_ptr<platform::HidBackend> inner)
        : inner_(std::move(inner)) {}
    std::vector<platform::HidDeviceInfo> enumerate() override { return inner_->enumerate(); }
    std::unique_ptr<platform::HidDevice> open(const platform::HidDeviceInfo& info) override {
        auto device = inner_->open(info);
        if (!device) return nullptr;
        return std::make_unique<CountingDevice>(std::move(device));
    }
    // No change notifications are passed on, so the registry only sees a new token file when
    // rebuild is called.
    void watch(std::function<void()>) override {}

  private:
    std::unique_ptr<platform::HidBackend> inner_;
};

builder::TokenConfig fullRecipe() {
    builder::TokenConfig c;
    c.VID = u"1.2.3.4";
    c.APWD = u"21.22.23.24.25.26.27.28.29.30.31.32.33.34.35.36";
    c.DPWD = u"41.42.43.44.45.46.47.48.49.50.51.52.53.54.55.56";
    c.UPWD = u"61.62.63.64.65.66.67.68.69.70.71.72.73.74.75.76";
    c.UPWDmode = builder::kPinSet;
    c.UKEYmode = builder::kKeyRandom;
    c.Partition[0] = {builder::kSizeCode16, 0, 1};
    c.Partition[1] = {builder::kSizeCode8, 3, 3};
    c.RSAKeyLen = 3;
    return c;
}

double gExchangesPerToken = 0;

void BM_ProgramVirtualToken1024(benchmark::State& state) {
    const testing::TempDir dir;
    const std::string path = dir.file("bench.token");
    const vtoken::TokenState fresh = testing::freshToken();
    devices::init(std::make_unique<CountingBackend>(vtoken::createVirtualHidBackend(dir.path())));
    const builder::TokenConfig recipe = fullRecipe();
    long tokens = 0;
    gExchanges = 0;
    for (auto _ : state) {
        // Resetting the token file and selecting the device happen outside the timing, so only
        // programToken is measured.
        state.PauseTiming();
        // The old file is removed first so that each iteration programs a token starting from the
        // fresh state.
        std::filesystem::remove(path);
        vtoken::createTokenFile(path, fresh);
        // The rebuild makes the registry see the recreated file. The token is then selected by
        // serial, as programToken expects a selected device.
        devices::registry()->rebuild();
        devices::registry()->SelectDevice(u"0A1B2C3D");
        state.ResumeTiming();
        const builder::ProgramResult r = builder::programToken(recipe);
        if (!r.ok) {
            state.SkipWithError("programming failed");
            break;
        }
        ++tokens;
    }
    // Every set-feature report sent in the loop is counted, timed or not, and divided by the
    // tokens that programmed successfully. For example, 300 reports over 3 tokens gives 100.
    if (tokens > 0)
        gExchangesPerToken = static_cast<double>(gExchanges) / static_cast<double>(tokens);
    // The backend installed by init is released at the end of the run.
    devices::finish();
}
// MinTime(2.0) keeps repeating the benchmark until at least 2 seconds of timed work have
// accumulated.
BENCHMARK(BM_ProgramVirtualToken1024)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    bench::FigureReporter reporter;
    bench::runBenchmarks(argc, argv, reporter);
    if (const auto t = reporter.timing("BM_ProgramVirtualToken1024")) {
        // realSeconds is converted from seconds to milliseconds for the printed figure.
        bench::printFigure("builder_program_vtoken_ms", 1000.0 * t->realSeconds, "ms", 1);
        bench::printFigure("builder_exchanges_per_token", gExchangesPerToken, "", 0);
    }
    return 0;
}
