// A virtual legacy lock behind the driver channel, a fake token lock and a seeded random source.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "core/commands/ZerdaLockUnit.h"
#include "core/devices/ErrorTable.h"
#include "platform/random.h"
#include "tests/support/CountingTokenLock.h"
#include "tests/support/ScopedServices.h"
#include "tests/support/SeededRandom.h"
#include "vtoken/legacy/LegacyLockModel.h"

namespace zerda::lockunit::test {

using vtoken::LegacyLockModel;

// Hands out scripted bytes first, then seeded ones.
class ScriptedRandomSource final : public platform::RandomSource {
  public:
    std::deque<uint8_t> script;
    void fill(std::span<uint8_t> out) override {
        for (auto& b : out) {
            if (script.empty()) {
                uint8_t x[1];
                rest_.fill(x);
                b = x[0];
            } else {
                b = script.front();
                script.pop_front();
            }
        }
    }

  private:
    testing::SeededRandomSource rest_{7};
};

inline constexpr char16_t kVid[] = u"1.2.3.4";
inline constexpr char16_t kAdminPwd[] = u"1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1";
inline constexpr char16_t kDeveloperPwd[] = u"2.2.2.2.2.2.2.2.2.2.2.2.2.2.2.2";
inline constexpr char16_t kUserPin[] = u"3.3.3.3.3.3.3.3.3.3.3.3.3.3.3.3";

inline LegacyLockModel::Bytes16 filled(uint8_t b) {
    LegacyLockModel::Bytes16 out;
    out.fill(b);
    return out;
}

// A data byte command as the lock received it: continuation flag, address, data.
struct DataStep {
    uint8_t code;
    uint8_t flag;
    uint16_t address;
    uint8_t data;
    bool operator==(const DataStep&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const DataStep& s) {
    return os << "{code " << int(s.code) << ", flag " << int(s.flag) << ", address " << s.address
              << ", data " << int(s.data) << "}";
}

class LockTest : public ::testing::Test {
  protected:
    void SetUp() override { setErrNo(0); }
    void TearDown() override {
        // Every path that took the token lock gave it back.
        EXPECT_EQ(tokenLock.acquired, tokenLock.released);
        EXPECT_FALSE(channel.isOpen());
    }

    // Scrambled commands of one code, unscrambled by the lock.
    std::vector<LegacyLockModel::Request> commands(uint8_t code) const {
        std::vector<LegacyLockModel::Request> out;
        for (const auto& r : lock.log())
            if (r.kind == 2 && (r.plain[1] >> 4) == code) out.push_back(r);
        return out;
    }

    // The data byte commands (7 write, 8 read) in the order they were sent.
    std::vector<DataStep> dataSteps() const {
        std::vector<DataStep> out;
        for (const auto& r : lock.log()) {
            const uint8_t code = r.plain[1] >> 4;
            if (r.kind == 2 && (code == 7 || code == 8) && !r.failed)
                out.push_back({code, r.plain[2],
                               static_cast<uint16_t>(r.plain[3] | r.plain[4] << 8), r.plain[5]});
        }
        return out;
    }

    LegacyLockModel lock;
    vtoken::VirtualDriverChannel channel{lock};
    testing::CountingTokenLock tokenLock;
    ScriptedRandomSource random;
    testing::ScopedServices services{{.tokenLock = testing::borrow(tokenLock),
                                      .driverChannel = testing::borrow(channel),
                                      .random = testing::borrow(random)}};
};

}  // namespace zerda::lockunit::test
