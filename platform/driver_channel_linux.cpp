#include "platform/driver_channel.h"

namespace zerda::platform {
namespace {

// This system has no driver for the legacy lock: the device never opens, so the family reports
// "Device not found". Tests put the virtual legacy lock (vtoken/legacy/LegacyLockModel.h) in its
// place instead.
class AbsentDriverChannel final : public DriverChannel {
  public:
    bool open(std::u16string_view) override { return false; }
    bool isOpen() const override { return false; }
    DriverControlResult control(uint32_t, std::span<const uint8_t, kLegacyRequestInput>,
                                LegacyReplyArea&, uint32_t) override {
        return {};
    }
    void close() override {}
};

}  // namespace

std::unique_ptr<DriverChannel> createDriverChannel() {
    return std::make_unique<AbsentDriverChannel>();
}

}  // namespace zerda::platform
