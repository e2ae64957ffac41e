// One synchronous HTTP POST (the key server client).
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace zerda::platform {

// Limits of every backend's POST. A redirect is followed with the same POST, at most
// kHttpMaxRedirects times; a longer reply than kHttpMaxReplyBytes, a connection not made within
// kHttpConnectTimeout, kHttpStallTimeout without data or a request not done within
// kHttpRequestTimeout gives no answer.
inline constexpr int kHttpMaxRedirects = 5;
inline constexpr size_t kHttpMaxReplyBytes = 64 * 1024;
inline constexpr std::chrono::seconds kHttpConnectTimeout{60};
inline constexpr std::chrono::seconds kHttpStallTimeout{30};
inline constexpr std::chrono::seconds kHttpRequestTimeout{120};

struct HttpResponse {
    long status = 0;
    std::string body;
};

// Sends body with the given Content-Type and waits for the answer. nullopt when no answer was had
// (bad URL, no connection, time-out, certificate refused).
std::optional<HttpResponse> httpPost(const std::string& url, const std::string& contentType,
                                     const std::string& body);

}  // namespace zerda::platform
