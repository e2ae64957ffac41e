#include "tests/gui/GuiFixture.h"

#include <unistd.h>

#include <cstdio>

#include "core/devices/ZerdaDevices.h"
#include "platform/token_lock.h"
#include "tests/support/VirtualTokens.h"
#include "vtoken/TokenStore.h"

namespace zerda::testing {

vtoken::TokenState freshTokenState(const std::string& serial) {
    return freshToken(serial);
}

GuiTokens::GuiTokens() {
    static int counter = 0;
    lockName_ = "ZerdaGuiTest-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
    platform::Services record = *platform::services();
    record.tokenLock = platform::openTokenLock(lockName_);
    record.tokenLockTimeout = std::chrono::milliseconds(2000);
    services_.emplace(std::move(record));
    devices::init(unwatchedTokens(dir_.path()));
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
