// The device spine end to end on virtual tokens: the backend chosen by ZERDA_VIRTUAL_TOKENS, the
// registry, the frame and the identity and status commands against the token's firmware model.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <thread>

#include "backends/Backends.h"
#include "core/commands/ZerdaTokenUnit.h"
#include "tests/support/TempDir.h"
#include "tests/support/TokenFixture.h"
#include "vtoken/TokenStore.h"

namespace zerda {
namespace {

namespace unit = tokenunit;
using namespace std::chrono_literals;

// Each test gets a fresh temporary directory, and the process is pointed at it through
// ZERDA_VIRTUAL_TOKENS, so the token files written by makeToken are the only tokens the backend
// can find.
class VirtualSpine : public testing::TokenFixture {
  protected:
    void SetUp() override {
        TokenFixture::SetUp();
        // The emptiness check comes before setenv, so the variable is never set to an empty path;
        // a failed ASSERT here ends SetUp before the variable is touched.
        ASSERT_FALSE(dir_.path().empty());
        ::setenv("ZERDA_VIRTUAL_TOKENS", dir_.path().c_str(), 1);
    }
    // The variable is unset after the base teardown so that a later test in the same process does
    // not inherit this test's directory.
    void TearDown() override {
        TokenFixture::TearDown();
        ::unsetenv("ZERDA_VIRTUAL_TOKENS");
    }

    void makeToken(const std::string& serial,
                   const std::function<void(vtoken::TokenState&)>& edit = {}) {
        vtoken::TokenState s;
        s.serial = *vtoken::parseSerialText(serial);
        if (edit) edit(s);
        ASSERT_TRUE(vtoken::createTokenFile(dir_.file(serial + ".token"), s));
    }

    // The process's own choice of backend (_init's path), then selection.
    void initAndSelect(const std::string& serial) {
        // The test's current services are kept, but the HID entry is replaced by the backend the
        // process itself picks, which is the one that reads ZERDA_VIRTUAL_TOKENS; this must happen
        // before devices::init builds the registry.
        platform::Services record = testing::currentServices();
        record.hid = backends::processServices().hid;
        useServices(std::move(record));
        devices::init();
        // SelectDevice reports its outcome only through errNo, so the ASSERT is what stops a test
        // whose token was not found.
        devices::registry()->SelectDevice(Widen(serial));
        ASSERT_EQ(errNo(), err::Ok);
    }

    // The registry notices token files arriving or leaving on its own schedule, so the count is
    // polled up to 200 times at 10 ms intervals, about two seconds, before giving up with false.
    static bool waitForCount(int32_t count) {
        for (int i = 0; i < 200; ++i) {
            if (devices::registry()->GetDeviceCount() == count) return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    testing::TempDir dir_;
};

// The major and minor versions 10 and 5 come back as "10.5"; the 512 bytes of memory come back
// both as the number 512 and as the text "512 Bytes (Ansi only)".
TEST_F(VirtualSpine, IdentityOfAFreshToken) {
    makeToken("0A1B2C3D", [](vtoken::TokenState& s) {
        s.versionMajor = 10;
        s.versionMinor = 5;
        s.memory.assign(512, 0x20);
    });
    initAndSelect("10.27.44.61");
    EXPECT_EQ(unit::GetSerial(), u"10.27.44.61");
    EXPECT_EQ(unit::GetVersion(), u"10.5");
    EXPECT_EQ(unit::GetMemorySize(), 512);
    EXPECT_EQ(errNo(), err::Ok);
    EXPECT_EQ(unit::GetMemorySizeEx(), std::optional<std::u16string>(u"512 Bytes (Ansi only)"));
    unit::GetDeviceReady();
    EXPECT_EQ(errNo(), err::Ok);
    unit::GetDeviceStatus();
    EXPECT_EQ(errNo(), err::Ok);
}

// One row of the table: the flags and injected fault written into the token, and the error numbers
// expected after GetDeviceStatus and after GetDeviceReady; name becomes the test's suffix.
struct StateCase {
    const char* name;
    uint16_t flags;
    vtoken::Fault fault;
    uint8_t status;  // GetDeviceStatus
    uint8_t ready;   // GetDeviceReady
};

class VirtualStates : public VirtualSpine, public ::testing::WithParamInterface<StateCase> {};

// Status is queried before readiness, and each query's result is read from errNo straight after
// it, because the next call overwrites it.
TEST_P(VirtualStates, StatusAndReadiness) {
    makeToken("00000001", [](vtoken::TokenState& s) {
        s.flags = GetParam().flags;
        s.fault = GetParam().fault;
    });
    initAndSelect("00000001");
    unit::GetDeviceStatus();
    EXPECT_EQ(errNo(), GetParam().status);
    unit::GetDeviceReady();
    EXPECT_EQ(errNo(), GetParam().ready);
}

// The rows show that Disabled and Blocked affect only the status, that with both flags set the
// status is Blocked, that NotReady affects only readiness (Busy), and that NoReply fails both
// queries with UsbIo; the lambda turns each name into a test name such as
// StatusAndReadiness/Crashed.
INSTANTIATE_TEST_SUITE_P(
    Tokens, VirtualStates,
    ::testing::Values(StateCase{"Active", 0, vtoken::Fault::None, err::Ok, err::Ok},
                      StateCase{"Disabled", wire::status::Disabled, vtoken::Fault::None,
                                err::Disabled, err::Ok},
                      StateCase{"Blocked", wire::status::Blocked | wire::status::Disabled,
                                vtoken::Fault::None, err::Blocked, err::Ok},
                      StateCase{"Crashed", 0, vtoken::Fault::Crashed, err::Crashed, err::Ok},
                      StateCase{"NotReady", 0, vtoken::Fault::NotReady, err::Ok, err::Busy},
                      StateCase{"NoReply", 0, vtoken::Fault::NoReply, err::UsbIo, err::UsbIo}),
    [](const auto& info) { return std::string(info.param.name); });

// The registry follows files appearing and disappearing in the token directory while the selection
// stays tied to an index.
TEST_F(VirtualSpine, ArrivalAndRemovalOfTokenFilesAreFollowed) {
    makeToken("11111111");
    initAndSelect("11111111");
    ASSERT_EQ(devices::registry()->GetDeviceCount(), 1);

    makeToken("22222222");
    EXPECT_TRUE(waitForCount(2));

    // Renaming the file away from the .token suffix, rather than deleting it, is expected to drop
    // the count to one.
    std::filesystem::rename(dir_.file("11111111.token"), dir_.file("11111111.unplugged"));
    EXPECT_TRUE(waitForCount(1));
    // The selected token left; the token now at its index is another one.
    EXPECT_EQ(unit::GetMemorySize(), 0);
    // The selected token is gone, so the memory-size query is expected to report 0 and fail with
    // DeviceNotFound.
    EXPECT_EQ(errNo(), err::DeviceNotFound);
}

}  // namespace
}  // namespace zerda
