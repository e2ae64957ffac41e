// Reading and writing the whole data memory of a 65535-byte token through the block commands:
// 4096 read exchanges and 6554 write exchanges under one lock hold each.
//
// Measured twice: on a virtual token (state file, firmware model, file lock per exchange) and on an
// instant token that answers every request at once with a fixed reply, which leaves only the host's
// own work (frame, packet building, transforms, text conversion). The share printed is host /
// virtual.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <optional>
#include <string>

#include "bench/support/FigureReporter.h"
#include "core/commands/ZerdaTokenUnitData.h"
#include "core/devices/ConvertorUnit.h"
#include "core/devices/ErrorTable.h"
#include "core/devices/ZerdaDevices.h"
#include "tests/support/PrivateTokenLock.h"
#include "tests/support/ScopedServices.h"
#include "tests/support/TempDir.h"
#include "tests/support/VirtualTokens.h"
#include "vtoken/TokenStore.h"
#include "vtoken/VirtualHid.h"
#include "wire/PacketProtocol.h"

using namespace zerda;

namespace {

// 65535 bytes make ceil(65535/16) = 4096 sixteen-byte reads and ceil(65535/10) = 6554 ten-byte
// writes, the exchange counts reported as items below.
constexpr uint16_t kMemory = 65535;
constexpr const char* kSerial = "0A1B2C3D";
constexpr std::u16string_view kVid = u"1.2.3.4";
// Sixteen dotted values of 1, the text form of the administrator password that Bench stores with
// adminPwd.fill(1).
constexpr std::u16string_view kPwd = u"1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1";

// A token that answers every request at once with status 0x80 and zero data.
class InstantToken final : public platform::HidDevice {
  public:
    // Builds both replies once: slot 1 answers report id 1 and slot 2 any other id, each scrambled
    // with the serial's key as the host expects a reply. Slot 0 is never used.
    InstantToken() {
        const auto key = wire::serialKey(kSerial);
        for (uint8_t id : {1, 2}) {
            wire::Packet& r = replies_[id];
            r[0] = id;
            r[1] = wire::kStatusOk;
            wire::replyScramble(r, key);
        }
    }
    // Requests are dropped and always accepted, so no device work enters the host timings.
    bool setFeature(std::span<const uint8_t>) override { return true; }
    bool getFeature(std::span<uint8_t> report) override {
        const wire::Packet& r = replies_[report[0] == 1 ? 1 : 2];
        // Copies as many bytes as the host's report asks for, which must be no more than one
        // Packet.
        std::copy_n(r.begin(), report.size(), report.begin());
        return true;
    }

  private:
    wire::Packet replies_[3]{};
};

class InstantBackend final : public platform::HidBackend {
  public:
    // One device whose vendor, product and serial let the registry select it by kSerial.
    std::vector<platform::HidDeviceInfo> enumerate() override {
        platform::HidDeviceInfo info;
        info.vendorId = wire::kVendorId;
        info.productId = wire::kProductId;
        info.serial = kSerial;
        return {info};
    }
    std::unique_ptr<platform::HidDevice> open(const platform::HidDeviceInfo&) override {
        return std::make_unique<InstantToken>();
    }
    // No plug or unplug events are ever delivered.
    void watch(std::function<void()>) override {}
};

// A 65535-byte virtual token in a temporary directory and a token lock of this process's own.
struct Bench {
    Bench() {
        platform::Services record = platform::systemServices();
        // The token lock comes from this benchmark's own lock file, not the system's.
        record.tokenLock = lock.lock();
        services.emplace(std::move(record));
        vtoken::TokenState s = testing::freshToken(kSerial);
        // An administrator password of sixteen 1 bytes, flagged as set, is what kPwd spells out
        // for the block commands.
        s.adminPwd.fill(1);
        s.flags = wire::status::AdminPwdSet;
        s.memory.assign(kMemory, vtoken::kFreshMemoryByte);
        // created stays false when no temporary directory exists or the token file could not be
        // written; selectVirtual then fails and both virtual benchmarks skip.
        created = !dir.path().empty() && vtoken::createTokenFile(dir.file("bench.token"), s);
        // Each byte is the digit i % 16 followed by '5': i = 0 gives "05", i = 17 gives "15". The
        // result is 131070 characters.
        for (int i = 0; i < kMemory; ++i) hex += Widen("0123456789ABCDEF").substr(i % 16, 1) + u"5";
    }
    ~Bench() {
        // Devices are finished while the services they were started under still exist.
        devices::finish();
        services.reset();
    }
    bool selectVirtual() {
        // Every call re-initialises devices with a new backend, so virtual and instant benchmarks
        // can follow one another in one process.
        devices::init(vtoken::createVirtualHidBackend(dir.path()));
        devices::registry()->SelectDevice(Widen(kSerial));
        return created && errNo() == err::Ok;
    }
    bool selectInstant() {
        devices::init(std::make_unique<InstantBackend>());
        devices::registry()->SelectDevice(Widen(kSerial));
        return errNo() == err::Ok;
    }

    testing::TempDir dir;
    testing::PrivateTokenLock lock{"ZerdaTokenBench"};
    std::optional<testing::ScopedServices> services;
    bool created = false;
    std::u16string hex;  // 65535 bytes as hexadecimal text
};

// Built on first use and destroyed at exit, so the token file and hex text are made once for all
// four benchmarks.
Bench& bench() {
    static Bench b;
    return b;
}

void readAll(benchmark::State& state) {
    for (auto _ : state) {
        auto text = tokenunit::GetDataHexBlock(kVid, kPwd, 0, kMemory);
        // A good read is 131070 characters, two per byte; an empty result, a short text or a set
        // error ends the run.
        if (!text || text->size() != 2u * kMemory || errNo() != err::Ok) {
            state.SkipWithError("read failed");
            // SkipWithError does not leave the loop by itself; break stops the timed iterations.
            break;
        }
        benchmark::DoNotOptimize(text);
    }
    state.SetItemsProcessed(state.iterations() * 4096);
}

void writeAll(benchmark::State& state) {
    for (auto _ : state) {
        // Each pass writes the same text over the whole memory from address 0.
        tokenunit::SetDataHexBlock(kVid, kPwd, 0, kMemory, bench().hex);
        if (errNo() != err::Ok) {
            state.SkipWithError("write failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * 6554);
}

void BM_VtokenRead64k(benchmark::State& state) {
    if (!bench().selectVirtual()) return state.SkipWithError("no virtual token");
    readAll(state);
}
void BM_VtokenWrite64k(benchmark::State& state) {
    if (!bench().selectVirtual()) return state.SkipWithError("no virtual token");
    writeAll(state);
    // This read-back follows the timed loop, so it checks the write without being counted in it.
    auto back = tokenunit::GetDataHexBlock(kVid, kPwd, 0, kMemory);
    if (!back || *back != bench().hex) state.SkipWithError("memory does not hold what was written");
}
void BM_HostRead64k(benchmark::State& state) {
    if (!bench().selectInstant()) return state.SkipWithError("no instant token");
    readAll(state);
}
void BM_HostWrite64k(benchmark::State& state) {
    if (!bench().selectInstant()) return state.SkipWithError("no instant token");
    writeAll(state);
}

// Virtual exchanges do file work each time, so they run a few fixed passes; the host versions run
// for at least half a second each.
BENCHMARK(BM_VtokenRead64k)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_VtokenWrite64k)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_HostRead64k)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_HostWrite64k)->Unit(benchmark::kMillisecond)->MinTime(0.5);

}  // namespace

int main(int argc, char** argv) {
    bench::FigureReporter reporter;
    bench::runBenchmarks(argc, argv, reporter);
    const auto vtRead = reporter.timing("BM_VtokenRead64k");
    const auto vtWrite = reporter.timing("BM_VtokenWrite64k");
    const auto hostRead = reporter.timing("BM_HostRead64k");
    const auto hostWrite = reporter.timing("BM_HostWrite64k");
    if (vtRead) bench::printFigure("vtoken_read64k_s", vtRead->realSeconds, "s", 4);
    if (vtWrite) bench::printFigure("vtoken_write64k_s", vtWrite->realSeconds, "s", 4);
    // The share is host time over virtual time for the same operation: a 0.02 s host read against
    // a 0.8 s virtual read prints 2.5 %.
    if (hostRead && vtRead) {
        bench::printFigure("vtoken_read64k_host_share",
                           100.0 * hostRead->realSeconds / vtRead->realSeconds, "%", 1);
    }
    if (hostWrite && vtWrite) {
        bench::printFigure("vtoken_write64k_host_share",
                           100.0 * hostWrite->realSeconds / vtWrite->realSeconds, "%", 1);
    }
    // Host-only times are also given in milliseconds, to three decimals.
    if (hostRead) bench::printFigure("host_read64k_ms", 1000.0 * hostRead->realSeconds, "ms", 3);
    if (hostWrite) bench::printFigure("host_write64k_ms", 1000.0 * hostWrite->realSeconds, "ms", 3);
    return 0;
}
