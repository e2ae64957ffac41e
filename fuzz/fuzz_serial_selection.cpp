// Selection by serial text (dotted or 8 hexadecimal digits) among two listed tokens.
#include "core/devices/ConvertorUnit.h"
#include "core/devices/ErrorTable.h"
#include "core/devices/ZerdaDevices.h"
#include "fuzz/FuzzInput.h"
#include "tests/support/ScriptedHid.h"

using namespace zerda;

namespace {

std::shared_ptr<devices::TclsHID> registryOfTwo() {
    static const auto hid = [] {
        auto h = testing::ScriptedHid::create();
        h->plugQuietly({"0A1B2C3D"});
        h->plugQuietly({"00000001"});
        devices::init(h->backend());
        return h;
    }();
    return devices::registry();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto registry = registryOfTwo();
    const std::u16string serial = fuzz::lines(data, size, 1)[0];
    registry->SelectDevice(serial);
    const std::u16string selected = registry->Get_SelectedDevSerial();
    if (errNo() == err::Ok) {
        fuzz::require(selected == u"10.27.44.61" || selected == u"0.0.0.1");
    } else {
        fuzz::require(errNo() == err::DeviceNotFound && selected.empty());
    }
    return 0;
}
