// The registry of plugged-in tokens: walk, selection, getters, rebuilds on arrival and removal.
#include <gtest/gtest.h>

#include "tests/support/TokenFixture.h"

namespace zerda {
namespace {

using devices::TclsHID;

// start builds the process-wide registry over the fixture's scripted backend and returns it, so
// devices plugged quietly beforehand are enumerated by init itself.
class Registry : public testing::TokenFixture {
  protected:
    TclsHID& start() {
        devices::init(hid_->backend());
        return *devices::registry();
    }
};

// With an empty list the walk fails with DeviceNotFound, the cursor stays at kNoIndex and every
// getter returns empty text.
TEST_F(Registry, NoTokenPluggedIn) {
    TclsHID& r = start();
    EXPECT_EQ(r.GetDeviceCount(), 0);
    r.GetFirstDevice();
    EXPECT_EQ(errNo(), err::DeviceNotFound);
    EXPECT_EQ(r.Cursor(), devices::kNoIndex);
    EXPECT_EQ(r.Get_CurrDevName(), u"");
    EXPECT_EQ(r.Get_CurrDevVer(), u"");
    EXPECT_EQ(r.Get_CurrDevSerial(), u"");
    EXPECT_EQ(r.DeviceKind(), devices::kKindNone);
}

// Entries keep enumeration order; version text is high byte, dot, low byte in decimal (0x0802
// gives 8.2, 0x0A05 gives 10.5), and the serial shows as the dotted form of its hexadecimal text.
TEST_F(Registry, TwoTokensAreWalkedInEnumerationOrder) {
    hid_->plugQuietly({"0A1B2C3D", 0x0802, u"Zerda Token A"});
    hid_->plugQuietly({"00000001", 0x0A05, u"Zerda Token B"});
    TclsHID& r = start();  // listed before init returns
    EXPECT_EQ(r.GetDeviceCount(), 2);

    r.GetFirstDevice();
    EXPECT_EQ(errNo(), err::Ok);
    EXPECT_EQ(r.Get_CurrDevName(), u"Zerda Token A");
    EXPECT_EQ(r.Get_CurrDevVer(), u"8.2");
    EXPECT_EQ(r.Get_CurrDevSerial(), u"10.27.44.61");

    r.GetNextDevice();
    EXPECT_EQ(errNo(), err::Ok);
    EXPECT_EQ(r.Get_CurrDevName(), u"Zerda Token B");
    EXPECT_EQ(r.Get_CurrDevVer(), u"10.5");
    EXPECT_EQ(r.Get_CurrDevSerial(), u"0.0.0.1");

    // Stepping past the last entry fails with DeviceNotFound and resets the cursor to kNoIndex.
    r.GetNextDevice();
    EXPECT_EQ(errNo(), err::DeviceNotFound);
    EXPECT_EQ(r.Cursor(), devices::kNoIndex);
    EXPECT_EQ(r.Get_CurrDevSerial(), u"");

    r.GetNextDevice();  // no walk in progress
    EXPECT_EQ(errNo(), err::DeviceNotFound);
}

// The sentinel 77 shows that the getters and GetDeviceCount do not write the error number.
TEST_F(Registry, GettersDoNotChangeTheErrorNumber) {
    hid_->plugQuietly({"0A1B2C3D"});
    TclsHID& r = start();
    r.GetFirstDevice();
    setErrNo(77);
    r.Get_CurrDevName();
    r.Get_CurrDevSerial();
    r.Get_SelectedDevVer();
    r.GetDeviceCount();
    EXPECT_EQ(errNo(), 77);
}

// A serial to select with the error and index expected after it; the registry below holds 11111111
// at index 0 and 0A1B2C3D at index 1.
struct SelectCase {
    const char16_t* serialNo;
    uint8_t error;
    int32_t index;
};

class Selection : public Registry, public ::testing::WithParamInterface<SelectCase> {};

TEST_P(Selection, BySerialText) {
    hid_->plugQuietly({"11111111"});
    hid_->plugQuietly({"0A1B2C3D", 0x0102, u"Second"});
    TclsHID& r = start();
    r.SelectDevice(GetParam().serialNo);
    EXPECT_EQ(errNo(), GetParam().error);
    EXPECT_EQ(r.SelectedIndex(), GetParam().index);
    // On success the Selected getters describe the chosen entry; on failure the kind, serial and
    // names are cleared.
    if (GetParam().error == err::Ok) {
        EXPECT_EQ(r.DeviceKind(), devices::kKindHidTokenRsa);
        EXPECT_EQ(r.SelectedSerial(), "0A1B2C3D");
        EXPECT_EQ(r.Get_SelectedDevName(), u"Second");
        EXPECT_EQ(r.Get_SelectedDevVer(), u"1.2");
        EXPECT_EQ(r.Get_SelectedDevSerial(), u"10.27.44.61");
    } else {
        EXPECT_EQ(r.DeviceKind(), devices::kKindNone);
        EXPECT_EQ(r.SelectedSerial(), "");
        EXPECT_EQ(r.Get_SelectedDevName(), u"");
    }
}

// Either the dotted form or the exact reported hex text matches; lowercase hex, a wrong item, a
// non-numeric item or empty text fail and leave no selection.
INSTANTIATE_TEST_SUITE_P(
    Serials, Selection,
    ::testing::Values(SelectCase{u"10.27.44.61", err::Ok, 1},  // dotted
                      SelectCase{u"0A1B2C3D", err::Ok, 1},     // hexadecimal as reported
                      SelectCase{u"0a1b2c3d", err::DeviceNotFound, devices::kNoIndex},
                      SelectCase{u"10.27.44.62", err::DeviceNotFound, devices::kNoIndex},
                      SelectCase{u"10.x.44.61", err::DeviceNotFound, devices::kNoIndex},
                      SelectCase{u"", err::DeviceNotFound, devices::kNoIndex}));

// A failed SelectDevice clears an earlier selection instead of keeping it.
TEST_F(Registry, FailedSelectionDropsTheEarlierOne) {
    hid_->plugQuietly({"0A1B2C3D"});
    TclsHID& r = start();
    r.SelectDevice(u"0A1B2C3D");
    ASSERT_EQ(r.DeviceKind(), devices::kKindHidTokenRsa);
    r.SelectDevice(u"99999999");
    EXPECT_EQ(errNo(), err::DeviceNotFound);
    EXPECT_EQ(r.DeviceKind(), devices::kKindNone);
    EXPECT_EQ(r.SelectedIndex(), devices::kNoIndex);
    EXPECT_EQ(r.SelectedSerial(), "");
}

// With one serial at indexes 0 and 2 the selection ends on the last match.
TEST_F(Registry, TwoEntriesOfOneSerialSelectTheLast) {
    hid_->plugQuietly({"0A1B2C3D"});
    hid_->plugQuietly({"12121212"});
    hid_->plugQuietly({"0A1B2C3D"});
    TclsHID& r = start();
    r.SelectDevice(u"10.27.44.61");
    EXPECT_EQ(r.SelectedIndex(), 2);
}

// Entries with another vendor or product id are filtered out both at init and when they arrive
// later, so a serial among them cannot be selected.
TEST_F(Registry, OnlyTheTokensVendorAndProductAreListed) {
    hid_->plugQuietly({"00000001", 0x0100, u"Other product", wire::kVendorId, 0x8AC8});
    hid_->plugQuietly({"00000002", 0x0100, u"Other vendor", 0x03EC, wire::kProductId});
    hid_->plugQuietly({"00000003"});
    TclsHID& r = start();
    EXPECT_EQ(r.GetDeviceCount(), 1);
    r.SelectDevice(u"00000001");
    EXPECT_EQ(errNo(), err::DeviceNotFound);
    hid_->plug({"00000004", 0x0100, u"Arrives later", wire::kVendorId, 0x1234});
    EXPECT_EQ(r.GetDeviceCount(), 1);
}

// plug after start makes the registry enumerate again, seen as a rise in hid_->enumerations(),
// without init being called again.
TEST_F(Registry, ArrivalAndRemovalAreSeenWithoutReinitialising) {
    hid_->plugQuietly({"0A1B2C3D"});
    TclsHID& r = start();
    const int enumerationsAtStart = hid_->enumerations();
    r.SelectDevice(u"0A1B2C3D");

    hid_->plug({"00000001"});
    EXPECT_EQ(r.GetDeviceCount(), 2);
    EXPECT_GT(hid_->enumerations(), enumerationsAtStart);
    r.GetFirstDevice();
    r.GetNextDevice();
    EXPECT_EQ(r.Get_CurrDevSerial(), u"0.0.0.1");

    // After the removal index 0 holds 00000001, yet the selection still names index 0 and the
    // removed serial.
    hid_->unplug("0A1B2C3D");
    EXPECT_EQ(r.GetDeviceCount(), 1);
    // The selection outlives the rebuild; the frame's identity check guards the commands.
    EXPECT_EQ(r.SelectedIndex(), 0);
    EXPECT_EQ(r.SelectedSerial(), "0A1B2C3D");
    EXPECT_EQ(r.DeviceKind(), devices::kKindHidTokenRsa);
}

// Cursor and selection both point at index 1 when the list empties; every getter then returns
// empty text instead of reading past the end.
TEST_F(Registry, GettersOutsideAShrunkListAreEmpty) {
    hid_->plugQuietly({"11111111"});
    hid_->plugQuietly({"22222222"});
    TclsHID& r = start();
    r.SelectDevice(u"22222222");
    r.GetFirstDevice();
    r.GetNextDevice();
    hid_->unplug("11111111");
    hid_->unplug("22222222");
    EXPECT_EQ(r.Get_CurrDevName(), u"");
    EXPECT_EQ(r.Get_CurrDevSerial(), u"");
    EXPECT_EQ(r.Get_SelectedDevName(), u"");
    EXPECT_EQ(r.Get_SelectedDevVer(), u"");
}

// A serial shorter than eight hex digits has no dotted form, so it shows as empty text, as
// serialText below also gives.
TEST_F(Registry, ShortSerialShowsAsEmptyText) {
    hid_->plugQuietly({"0A1B2C"});
    TclsHID& r = start();
    r.GetFirstDevice();
    EXPECT_EQ(r.Get_CurrDevSerial(), u"");
}

// Before init there is no registry and the free functions report no kind and no index.
// initIfAbsent calls its factory only when no registry exists, which the failing factory proves.
// After finish, a new init enumerates afresh, sees both tokens and starts with no selection.
TEST_F(Registry, ProcessRegistryLifecycle) {
    EXPECT_EQ(devices::registry(), nullptr);
    EXPECT_EQ(devices::deviceKind(), devices::kKindNone);
    EXPECT_EQ(devices::selectedIndex(), devices::kNoIndex);

    hid_->plugQuietly({"0A1B2C3D"});
    devices::init(hid_->backend());
    const auto first = devices::registry();
    ASSERT_NE(first, nullptr);
    devices::initIfAbsent([]() -> std::unique_ptr<platform::HidBackend> {
        ADD_FAILURE() << "a second registry was made";
        return nullptr;
    });
    EXPECT_EQ(devices::registry(), first);

    first->SelectDevice(u"0A1B2C3D");
    EXPECT_EQ(devices::deviceKind(), devices::kKindHidTokenRsa);
    EXPECT_EQ(devices::selectedSerial(), "0A1B2C3D");
    EXPECT_NE(devices::selectedDevice(), nullptr);

    devices::finish();
    EXPECT_EQ(devices::registry(), nullptr);
    EXPECT_EQ(devices::deviceKind(), devices::kKindNone);
    hid_->plug({"00000001"});  // no watcher left to call

    devices::init(hid_->backend());
    EXPECT_EQ(devices::registry()->GetDeviceCount(), 2);
    EXPECT_EQ(devices::deviceKind(), devices::kKindNone);
}

// 0xFF00 shows the high byte is written in full as 255, and a six-digit serial gives empty text.
TEST(RegistryTexts, VersionAndSerialForms) {
    EXPECT_EQ(devices::versionText(0x0802), u"8.2");
    EXPECT_EQ(devices::versionText(0xFF00), u"255.0");
    EXPECT_EQ(devices::serialText("0A1B2C3D"), u"10.27.44.61");
    EXPECT_EQ(devices::serialText("00000001"), u"0.0.0.1");
    EXPECT_EQ(devices::serialText("0A1B2C"), u"");
}

}  // namespace
}  // namespace zerda
