// The host cost of one token exchange in the Windows build, under Wine: the command frame (the
// token lock of named mutex and event, identity check, transforms, report handling) on a virtual
// token, whose state file is locked, read and written per exchange as on Linux. Google Benchmark
// has no Windows build here, so this program times batches itself and prints the median:
//   figure exchange_host_us_win <microseconds per exchange> us
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/devices/CommandFrame.h"
#include "core/devices/ErrorTable.h"
#include "core/devices/ZerdaDevices.h"
#include "platform/services.h"
#include "tests/support/ScopedServices.h"
#include "vtoken/TokenStore.h"
#include "vtoken/VirtualHid.h"

namespace {

using namespace zerda;
using Clock = std::chrono::steady_clock;

constexpr int kBatches = 7;
constexpr auto kBatchTime = std::chrono::milliseconds(300);

bool exchangeOnce() {
    bool ok = false;
    devices::runTokenCommand({}, [&](devices::TokenChannel& token) {
        auto p = devices::TokenChannel::request(1, wire::cmd::GetDeviceInfo);
        ok = token.transact(p, 2);
    });
    return ok && errNo() == err::Ok;
}

}  // namespace

int main() {
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    const std::filesystem::path dir =
        std::filesystem::path(tmp) / ("zerda-bench-" + std::to_string(GetCurrentProcessId()));
    std::filesystem::create_directories(dir);
    vtoken::TokenState state;
    state.serial = {0x0A, 0x1B, 0x2C, 0x3D};
    if (!vtoken::createTokenFile((dir / "bench.token").string(), state)) return 1;

    platform::Services record = platform::systemServices();
    record.tokenLock =
        platform::openTokenLock("ZerdaTokenBenchEvent-" + std::to_string(GetCurrentProcessId()));
    std::optional<testing::ScopedServices> services(std::in_place, std::move(record));
    devices::init(vtoken::createVirtualHidBackend(dir.string()));
    devices::registry()->SelectDevice(u"0A1B2C3D");

    std::vector<double> perExchangeUs;
    bool ok = errNo() == err::Ok && exchangeOnce();
    for (int b = 0; ok && b < kBatches; ++b) {
        long count = 0;
        const auto start = Clock::now();
        while (ok && Clock::now() - start < kBatchTime) {
            ok = exchangeOnce();
            ++count;
        }
        const std::chrono::duration<double, std::micro> spent = Clock::now() - start;
        perExchangeUs.push_back(spent.count() / static_cast<double>(count));
    }
    devices::finish();
    services.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    if (!ok) {
        std::fprintf(stderr, "bench_exchange_win: an exchange failed\n");
        return 1;
    }
    std::sort(perExchangeUs.begin(), perExchangeUs.end());
    std::printf("exchanges timed in %d batches of %lld ms\n", kBatches,
                static_cast<long long>(kBatchTime.count()));
    std::printf("figure exchange_host_us_win %.2f us\n", perExchangeUs[kBatches / 2]);
    return 0;
}
