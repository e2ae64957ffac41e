// The one set of credentials that test tokens are provisioned with, as bytes (for packets and state
// files) and as the dotted texts that applications pass.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace zerda::testing {

using Cred4 = std::array<uint8_t, 4>;
using Cred16 = std::array<uint8_t, 16>;

// first, first + 1, ..., first + 15.
constexpr Cred16 run16(uint8_t first) {
    Cred16 b{};
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(first + i);
    return b;
}

inline constexpr Cred4 kVidBytes{1, 2, 3, 4};
inline constexpr Cred4 kNoVidBytes{0, 0, 0, 0};  // the end user's VID field
inline constexpr Cred16 kAdminBytes = run16(16);
inline constexpr Cred16 kDevBytes = run16(64);
inline constexpr Cred16 kPinBytes = run16(112);
inline constexpr Cred16 kUserKeyBytes = run16(160);

inline constexpr std::u16string_view kVid = u"1.2.3.4";
inline constexpr std::u16string_view kNoVid = u"0.0.0.0";
inline constexpr std::u16string_view kAdminPwd = u"16.17.18.19.20.21.22.23.24.25.26.27.28.29.30.31";
inline constexpr std::u16string_view kDevPwd = u"64.65.66.67.68.69.70.71.72.73.74.75.76.77.78.79";
inline constexpr std::u16string_view kPin =
    u"112.113.114.115.116.117.118.119.120.121.122.123.124.125.126.127";
inline constexpr std::u16string_view kUserKey =
    u"160.161.162.163.164.165.166.167.168.169.170.171.172.173.174.175";
inline constexpr std::u16string_view kWrongPwd = u"9.9.9";

}  // namespace zerda::testing
