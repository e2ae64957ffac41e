/*
 * Gives each GUI test its own virtual tokens and token lock. The constructor copies the record in
 * force and swaps in the fixture's lock and a 2 s wait. It hands that record to ScopedServices,
 * then starts the device layer on the temporary folder. plug() and unplug() change token files and
 * rebuild the registry's list. The destructor undoes the setup in reverse order.
 */
#include "tests/gui/GuiFixture.h"

#include <cstdio>

#include "core/devices/ZerdaDevices.h"
#include "vtoken/TokenStore.h"

namespace zerda::testing {

namespace {

// Each fixture of a process has a lock of its own.
std::string nextLockPrefix() {
    static int counter = 0;
    // Successive fixtures get "ZerdaGuiTest-1", "ZerdaGuiTest-2" and so on.
    return "ZerdaGuiTest-" + std::to_string(++counter);
}

}  // namespace

GuiTokens::GuiTokens() : lock_(nextLockPrefix()) {
    // Copied, so the HID backend, driver channel and random source stay those of the record in
    // force.
    platform::Services record = *platform::services();
    record.tokenLock = lock_.lock();
    record.tokenLockTimeout = std::chrono::milliseconds(2000);
    services_.emplace(std::move(record));
    devices::init(unwatchedTokens(dir_.path()));
}

GuiTokens::~GuiTokens() {
    // The device layer stops while the test record is still held, before services_ lets it go.
    devices::finish();
    services_.reset();
}

void GuiTokens::plug(const vtoken::TokenState& state) {
    if (!vtoken::createTokenFile(path(state.serialText()), state)) qFatal("cannot plug a token");
    devices::registry()->rebuild();
}

void GuiTokens::unplug(const std::string& serial) {
    // The result of remove is not checked; the list is rebuilt either way.
    std::remove(path(serial).c_str());
    devices::registry()->rebuild();
}

vtoken::TokenState GuiTokens::state(const std::string& serial) const {
    vtoken::TokenFile file(path(serial));
    const auto s = file.read();
    // qFatal ends the test when the file cannot be read.
    if (!s) qFatal("no token %s", serial.c_str());
    return *s;
}

}  // namespace zerda::testing
