#include "platform/driver_channel.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

namespace zerda::platform {
namespace {

class WinDriverChannel final : public DriverChannel {
  public:
    ~WinDriverChannel() override { close(); }

    bool open(std::u16string_view deviceName) override {
        const std::wstring name(deviceName.begin(), deviceName.end());
        HANDLE h = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        handle_.store(h);
        return h != INVALID_HANDLE_VALUE;
    }

    bool isOpen() const override { return handle_.load() != INVALID_HANDLE_VALUE; }

    DriverControlResult control(uint32_t controlCode,
                                std::span<const uint8_t, kLegacyRequestInput> input,
                                LegacyReplyArea& reply, uint32_t outputLength) override {
        HANDLE h = handle_.load();
        if (h == INVALID_HANDLE_VALUE) return {false, 0};
        // The output length argument also carries the request kind and sixth byte, so it exceeds
        // the reply area: the driver gets a buffer of that size and the reply area takes at most
        // its own 256 bytes of what came back.
        std::vector<uint8_t> out(std::max<size_t>(outputLength, kLegacyReplySize), 0);
        uint8_t in[kLegacyRequestInput];
        std::copy(input.begin(), input.end(), in);
        DWORD returned = 0;
        const BOOL ok = DeviceIoControl(h, controlCode, in, sizeof in, out.data(), outputLength,
                                        &returned, nullptr);
        const size_t n = std::min<size_t>(returned, kLegacyReplySize);
        std::copy_n(out.begin(), kLegacyReplySize, reply.begin());
        return {ok != FALSE, static_cast<uint32_t>(n)};
    }

    void close() override {
        HANDLE h = handle_.exchange(INVALID_HANDLE_VALUE);
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }

  private:
    std::atomic<HANDLE> handle_{INVALID_HANDLE_VALUE};
};

}  // namespace

std::unique_ptr<DriverChannel> createDriverChannel() {
    return std::make_unique<WinDriverChannel>();
}

}  // namespace zerda::platform
