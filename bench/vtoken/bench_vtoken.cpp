// Exchanges with a virtual token in one process through the HID seam: request transform,
// set-feature, get-feature, reply transform. Prints `figure vtoken_exchanges_per_s <n> /s`
// (a 16-byte block read of a 64 KiB token, the exchange a full memory read repeats 4096 times).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "bench/support/FigureReporter.h"
#include "tests/support/TempDir.h"
#include "tests/support/VirtualTokens.h"
#include "vtoken/TokenStore.h"
#include "vtoken/VirtualHid.h"
#include "wire/PacketProtocol.h"

namespace {

namespace proto = zerda::wire;

// The four VID bytes that dataRequest copies into every data request.
constexpr auto kVid = zerda::testing::kVidBytes;

// A temporary directory with one 64 KiB token, opened as the host opens it.
class Bench {
  public:
    // Setup runs in the constructor, outside any timed loop; the token gets memory of the largest
    // size, filled with the fresh byte.
    Bench() {
        zerda::vtoken::TokenState s = zerda::testing::freshToken();
        s.memory.assign(zerda::vtoken::kMaxMemorySize, zerda::vtoken::kFreshMemoryByte);
        zerda::vtoken::createTokenFile(dir_.file("bench.token"), s);
        backend_ = zerda::vtoken::createVirtualHidBackend(dir_.path());
        const auto devices = backend_->enumerate();
        // device_ stays null when the directory yields no token, which ready reports.
        if (!devices.empty()) device_ = backend_->open(devices.front());
        // The key comes from the serial text and serves both transforms in exchange.
        key_ = proto::serialKey("0A1B2C3D");
    }
    ~Bench() {
        // The device goes before the backend, and both go before dir_ removes the temporary
        // directory.
        device_.reset();
        backend_.reset();
    }
    bool ready() const { return device_ != nullptr; }

    // One exchange; the reply's status byte (0 when no reply was read).
    uint8_t exchange(uint8_t requestId, uint8_t replyId, const proto::Packet& request) {
        // Works on a copy, so the caller's request stays untransformed between iterations.
        proto::Packet p = request;
        p[0] = requestId;
        proto::requestTransform(p, key_);
        // Only reportLength(requestId) bytes are sent, and setFeature's result is not checked.
        device_->setFeature(std::span<const uint8_t>(p.data(), proto::reportLength(requestId)));
        proto::Packet r{};
        r[0] = replyId;
        if (!device_->getFeature(std::span<uint8_t>(r.data(), proto::reportLength(replyId))))
            return 0;
        proto::replyTransform(r, key_);
        return r[1];
    }

  private:
    zerda::testing::TempDir dir_;
    std::unique_ptr<zerda::platform::HidBackend> backend_;
    std::unique_ptr<zerda::platform::HidDevice> device_;
    proto::SerialKey key_{};
};

proto::Packet dataRequest(uint8_t code, uint16_t address) {
    proto::Packet p{};
    p[1] = code;
    std::memcpy(&p[proto::field::Vid], kVid.data(), 4);  // administrator, fresh zero password
    proto::put16(p, proto::field::Address, address);
    return p;
}

void BM_ReadBlockExchange(benchmark::State& state) {
    // Each call gets a fresh Bench and token, since the library may call this function more than
    // once.
    Bench bench;
    if (!bench.ready()) return state.SkipWithError("no virtual token");
    proto::Packet rq = dataRequest(proto::cmd::ReadData, 0);
    rq[proto::field::ReadCount] = 16;
    uint16_t address = 0;
    for (auto _ : state) {
        proto::put16(rq, proto::field::Address, address);
        // Addresses step by 16 and wrap at 65520 = 4095 × 16: 65504 is followed by 0, so every
        // read is a whole 16-byte block.
        address = static_cast<uint16_t>((address + 16) % 65520);
        // Request report 3 is answered in report 2; any status but kStatusOk ends the benchmark
        // with an error.
        if (bench.exchange(3, 2, rq) != proto::kStatusOk) return state.SkipWithError("refused");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReadBlockExchange);

void BM_WriteExchange(benchmark::State& state) {
    Bench bench;
    if (!bench.ready()) return state.SkipWithError("no virtual token");
    proto::Packet rq = dataRequest(proto::cmd::WriteData, 0);
    // Ten bytes at address 0, the same place on every iteration.
    rq[proto::field::WriteCount] = 10;
    uint8_t value = 0;
    for (auto _ : state) {
        // The uint8_t wraps from 255 to 0, so consecutive writes still differ.
        rq[proto::field::WriteData] = ++value;  // every write changes the state
        if (bench.exchange(4, 1, rq) != proto::kStatusOk) return state.SkipWithError("refused");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WriteExchange);

void BM_DeviceInfoExchange(benchmark::State& state) {
    Bench bench;
    if (!bench.ready()) return state.SkipWithError("no virtual token");
    proto::Packet rq{};
    rq[1] = proto::cmd::GetDeviceInfo;
    for (auto _ : state) {
        if (bench.exchange(1, 2, rq) != proto::kStatusOk) return state.SkipWithError("refused");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DeviceInfoExchange);

}  // namespace

int main(int argc, char** argv) {
    zerda::bench::FigureReporter reporter;
    zerda::bench::runBenchmarks(argc, argv, reporter);
    if (const auto t = reporter.timing("BM_ReadBlockExchange")) {
        // perSecond is 1 / real seconds per iteration; it is printed without decimals.
        zerda::bench::printFigure("vtoken_exchanges_per_s", t->perSecond, "/s", 0);
    }
    if (const auto t = reporter.timing("BM_WriteExchange")) {
        zerda::bench::printFigure("vtoken_write_exchanges_per_s", t->perSecond, "/s", 0);
    }
    return 0;
}
