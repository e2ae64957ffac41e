// A multi-threaded caller of LZerdaToken, run under ThreadSanitizer: threads select, write and read
// one virtual token, walk the token list, hash and describe errors, while another thread unplugs
// and plugs a second token and now and then finishes and initialises the library. A data race
// ends the run with the sanitizer's report; besides, every call that needs no token must return
// its own outcome whatever the other threads do. Prints "N passed, N failed" over those checks.
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "LZerdaToken.h"
#include "tests/support/TempDir.h"
#include "tests/support/VirtualTokens.h"
#include "vtoken/TokenStore.h"
#include "wire/PacketProtocol.h"

namespace {

constexpr int kRounds = 1500;
const std::u16string kVid = u"1.2.3.4";
const std::u16string kAdmin = u"9.9.9.9.9.9.9.9.9.9.9.9.9.9.9.9";

// A BSTR of the library's allocator for one call.
class Str {
  public:
    explicit Str(std::u16string_view s = {})
        : b_(SysAllocStringLen(reinterpret_cast<const OLECHAR*>(s.data()),
                               static_cast<uint32_t>(s.size()))) {}
    ~Str() { SysFreeString(b_); }
    Str(const Str&) = delete;
    Str& operator=(const Str&) = delete;
    operator BSTR() const { return b_; }
    BSTR* out() { return &b_; }
    std::u16string text() const {
        return b_ ? std::u16string(reinterpret_cast<const char16_t*>(b_), SysStringLen(b_)) : u"";
    }

  private:
    BSTR b_;
};

zerda::vtoken::TokenState token(const char* serial) {
    zerda::vtoken::TokenState s = zerda::testing::freshToken(serial);
    s.adminPwd.fill(9);
    s.flags = zerda::wire::status::AdminPwdSet;
    s.memory.assign(256, zerda::vtoken::kFreshMemoryByte);
    return s;
}

std::atomic<int> g_passed{0}, g_failed{0};
std::atomic<int> g_written{0};  // writes that took effect
std::atomic<int> g_cycles{0};   // unplug-plug cycles

void check(bool ok, const char* what, int got = -1) {
    if (ok) {
        ++g_passed;
    } else if (++g_failed <= 10) {
        std::fprintf(stderr, "tsan_caller: %s (%d)\n", what, got);
    }
}

}  // namespace

int main() {
    const zerda::testing::TempDir dir;
    if (!zerda::vtoken::createTokenFile(dir.file("a.token"), token("0A1B2C3D")) ||
        !zerda::vtoken::createTokenFile(dir.file("b.token"), token("00000001"))) {
        std::perror("tsan_caller: cannot create the tokens");
        return 1;
    }
    ::setenv("ZERDA_VIRTUAL_TOKENS", dir.path().c_str(), 1);
    if (ZK_init() != 0) return 1;

    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int w = 0; w < 2; ++w) {
        threads.emplace_back([w] {
            const Str vid(kVid), admin(kAdmin);
            for (int i = 0; i < kRounds; ++i) {
                ZK_SelectDevice(Str(u"0A1B2C3D"));
                const Str hex(std::u16string(40, static_cast<char16_t>(u'0' + (i + w) % 10)));
                const uint16_t wrote = ZK_SetDataHexBlock(vid, admin, 32 * w, 20, hex);
                // Plugs, unplugs and re-initialisation may refuse a command (1 or 132; 16 when
                // the registry was replaced between routing and sending), never garble one.
                check(wrote == 0 || wrote == 1 || wrote == 132 || wrote == 16,
                      "unexpected write outcome", wrote);
                if (wrote == 0) ++g_written;
                Str read;
                ZK_GetDataHexBlock(vid, admin, 32 * w, 20, read.out());
            }
        });
    }
    threads.emplace_back([&stop] {
        Str text;
        int32_t count = 0;
        while (!stop) {
            for (uint16_t e = ZK_GetFirstDevice(); e == 0; e = ZK_GetNextDevice())
                ZK_Get_CurrDevSerial(text.out());
            ZK_GetDeviceCount(&count);
            ZK_Get_ErrDescr(text.out());
            ZK_Get_ErrDescrFA(text.out());
            ZK_Get_SelectedDevSerial(text.out());
        }
    });
    threads.emplace_back([&stop] {
        Str digest;
        while (!stop) {
            check(ZK_GetHashStr(4, Str(u"abc"), digest.out()) == 0 &&
                      digest.text() == u"A9993E364706816ABA3E25717850C26C9CD0D89D",
                  "hash of abc");
            check(ZK_GetHashStr(9, Str(u"abc"), digest.out()) == 61, "hash type 9");
        }
    });
    threads.emplace_back([&dir, &stop] {
        const std::string plugged = dir.file("b.token"), unplugged = dir.file("b.unplugged");
        for (int i = 0; !stop; ++i) {
            std::filesystem::rename(plugged, unplugged);
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
            std::filesystem::rename(unplugged, plugged);
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
            ++g_cycles;
            if (i % 10 == 9) {
                ZK_finish();
                ZK_init();
            }
        }
    });

    threads[0].join();
    threads[1].join();
    stop = true;
    for (size_t i = 2; i < threads.size(); ++i) threads[i].join();
    ZK_finish();
    std::printf("%d writes took effect, %d unplug-plug cycles\n", g_written.load(),
                g_cycles.load());
    std::printf("%d passed, %d failed\n", g_passed.load(), g_failed.load());
    return g_failed == 0 ? 0 : 1;
}
