// A small host side for driving virtual tokens over the HID seam: request transform, set-feature,
// get-feature, reply transform; plus temporary token directories.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "tests/support/TempDir.h"
#include "tests/support/TestCredentials.h"
#include "tests/support/VirtualTokens.h"
#include "vtoken/TokenStore.h"
#include "vtoken/VirtualHid.h"
#include "wire/PacketProtocol.h"

namespace vt_test {

namespace proto = zerda::wire;
using zerda::vtoken::Bytes16;
using zerda::vtoken::Bytes4;
using zerda::vtoken::TokenState;

using zerda::testing::TempDir;

inline constexpr Bytes4 kVid = zerda::testing::kVidBytes;
inline constexpr Bytes4 kNoVid = zerda::testing::kNoVidBytes;
inline constexpr Bytes16 kAdminPwd = zerda::testing::kAdminBytes;
inline constexpr Bytes16 kDevPwd = zerda::testing::kDevBytes;
inline constexpr Bytes16 kPin = zerda::testing::kPinBytes;
inline constexpr Bytes16 kZero16{};
using zerda::testing::run16;

struct Cred {
    Bytes4 vid;
    Bytes16 pwd;
};
inline const Cred kAdmin{kVid, kAdminPwd};
inline const Cred kDeveloper{kVid, kDevPwd};
inline const Cred kEndUser{kNoVid, kPin};
inline const Cred kWrong{kVid, run16(0xA0)};

// A token as a factory would provision it, without the user key: VID 1.2.3.4, administrator and
// developer passwords and a PIN set; memory `memory` bytes.
inline TokenState provisionedState(uint16_t memory = 32) {
    return zerda::testing::provisionedState(memory, zerda::testing::kTokenSerial, false);
}

// The request packet of a command, fields filled by the caller.
struct Request {
    proto::Packet p{};
    explicit Request(uint8_t code) { p[1] = code; }
    Request& cred(const Cred& c) {
        std::memcpy(&p[proto::field::Vid], c.vid.data(), 4);
        std::memcpy(&p[proto::field::Password], c.pwd.data(), 16);
        return *this;
    }
    Request& second(const Bytes16& b) {
        std::memcpy(&p[proto::field::Second], b.data(), 16);
        return *this;
    }
    Request& byte(size_t at, uint8_t v) {
        p[at] = v;
        return *this;
    }
    Request& address(uint16_t a) {
        proto::put16(p, proto::field::Address, a);
        return *this;
    }
};

// One token opened through the virtual backend, exchanged with as the host does.
class Host {
  public:
    // Opens the token whose serial string is `serial`; keySerial, when given, keys the transforms
    // instead (a host that selected another token).
    explicit Host(const std::string& dir, std::string serial = "0A1B2C3D",
                  std::string keySerial = {})
        : backend_(zerda::vtoken::createVirtualHidBackend(dir)),
          key_(proto::serialKey(keySerial.empty() ? serial : keySerial)) {
        for (const auto& info : backend_->enumerate()) {
            if (info.serial == serial) device_ = backend_->open(info);
        }
    }
    bool opened() const { return device_ != nullptr; }
    zerda::platform::HidBackend& backend() { return *backend_; }
    zerda::platform::HidDevice& device() { return *device_; }

    // The reply packet, or nullopt when the get-feature failed.
    std::optional<proto::Packet> exchange(uint8_t requestId, uint8_t replyId, Request rq) {
        proto::Packet p = rq.p;
        p[0] = requestId;
        proto::requestTransform(p, key_);
        device_->setFeature(std::span<const uint8_t>(p.data(), proto::reportLength(requestId)));
        proto::Packet r{};
        r[0] = replyId;
        if (!device_->getFeature(std::span<uint8_t>(r.data(), proto::reportLength(replyId)))) {
            return std::nullopt;
        }
        proto::replyTransform(r, key_);
        return r;
    }

    // The status byte of the reply; 0 when no reply could be read.
    int status(uint8_t requestId, uint8_t replyId, Request rq) {
        const auto r = exchange(requestId, replyId, rq);
        return r ? (*r)[1] : 0;
    }

    uint16_t statusWord() {
        const auto r = exchange(1, 2, Request(proto::cmd::GetDeviceInfo));
        return r ? proto::get16(*r, 2) : 0xFFFF;
    }

    int write(const Cred& c, uint16_t addr, std::span<const uint8_t> data) {
        Request rq(proto::cmd::WriteData);
        rq.cred(c).address(addr).byte(proto::field::WriteCount, static_cast<uint8_t>(data.size()));
        std::copy_n(data.begin(), std::min<size_t>(data.size(), 10),
                    &rq.p[proto::field::WriteData]);
        return status(4, 1, rq);
    }

    // Status and the bytes read (count 1 reads report 1, a block report 2).
    std::pair<int, std::vector<uint8_t>> read(const Cred& c, uint16_t addr, uint8_t count) {
        Request rq(proto::cmd::ReadData);
        rq.cred(c).address(addr).byte(proto::field::ReadCount, count);
        const auto r = exchange(3, count == 1 ? 1 : 2, rq);
        if (!r) return {0, {}};
        const size_t n = std::min<size_t>(count, 16);
        return {(*r)[1], std::vector<uint8_t>(r->begin() + 2, r->begin() + 2 + n)};
    }

  private:
    std::unique_ptr<zerda::platform::HidBackend> backend_;
    std::unique_ptr<zerda::platform::HidDevice> device_;
    proto::SerialKey key_;
};

// A directory with one provisioned token "t1" plugged in, and a host on it.
class HostFixture : public ::testing::Test {
  protected:
    void SetUp() override { make(provisionedState()); }
    void make(const TokenState& s, const std::string& name = "t1") {
        ASSERT_TRUE(zerda::vtoken::createTokenFile(dir.file(name + ".token"), s));
        host = std::make_unique<Host>(dir.path(), s.serialText());
        ASSERT_TRUE(host->opened());
    }
    void remake(const TokenState& s) {
        host.reset();
        std::filesystem::remove(dir.file("t1.token"));
        make(s);
    }
    TempDir dir;
    std::unique_ptr<Host> host;
};

}  // namespace vt_test
