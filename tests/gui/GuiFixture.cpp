#include "tests/gui/GuiFixture.h"

#include <unistd.h>

#include <cstdio>

#include "core/devices/ZerdaDevices.h"
#include "platform/token_lock.h"
#include "vtoken/TokenStore.h"
#include "vtoken/VirtualHid.h"

namespace zerda::testing {
namespace {

// The virtual backend without its arrival/removal monitor: the test rebuilds the list itself.
class UnwatchedBackend final : public platform::HidBackend {
  public:
    explicit UnwatchedBackend(std::unique_ptr<platform::HidBackend> inner)
        : inner_(std::move(inner)) {}
    std::vector<platform::HidDeviceInfo> enumerate() override { return inner_->enumerate(); }
    std::unique_ptr<platform::HidDevice> open(const platform::HidDeviceInfo& info) override {
        return inner_->open(info);
    }
    void watch(std::function<void()>) override {}

  private:
    std::unique_ptr<platform::HidBackend> inner_;
};

}  // namespace

vtoken::TokenState freshTokenState(const std::string& serial) {
    vtoken::TokenState s;
    s.serial = *vtoken::parseSerialText(serial);
    s.vid = {1, 2, 3, 4};
    return s;
}

GuiTokens::GuiTokens() {
    static int counter = 0;
    lockName_ = "ZerdaGuiTest-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
    platform::Services record = *platform::services();
    record.tokenLock = platform::openTokenLock(lockName_);
    record.tokenLockTimeout = std::chrono::milliseconds(2000);
    services_.emplace(std::move(record));
    devices::init(std::make_unique<UnwatchedBackend>(vtoken::createVirtualHidBackend(dir_.path())));
}

GuiTokens::~GuiTokens() {
    devices::finish();
    services_.reset();
    for (const char* folder : {"/run/lock/", "/tmp/"})
        ::unlink((folder + lockName_ + ".lock").c_str());
}

void GuiTokens::plug(const vtoken::TokenState& state) {
    if (!vtoken::createTokenFile(path(state.serialText()), state)) qFatal("cannot plug a token");
    devices::registry()->rebuild();
}

void GuiTokens::unplug(const std::string& serial) {
    std::remove(path(serial).c_str());
    devices::registry()->rebuild();
}

vtoken::TokenState GuiTokens::state(const std::string& serial) const {
    vtoken::TokenFile file(path(serial));
    const auto s = file.read();
    if (!s) qFatal("no token %s", serial.c_str());
    return *s;
}

}  // namespace zerda::testing
