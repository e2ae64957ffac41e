// One synchronous HTTP POST (the key server client).
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace zerda::platform {

// Limits of every request, the same on every system. A public key is well under 4 KiB; a longer
// reply is no answer. The whole request (connecting, sending, receiving, following redirects)
// ends after kHttpTimeout, however the server trickles its reply.
inline constexpr size_t kHttpMaxReplyBytes = 64 * 1024;
inline constexpr std::chrono::milliseconds kHttpTimeout{30000};

struct HttpLimits {
    size_t maxReplyBytes = kHttpMaxReplyBytes;
    std::chrono::milliseconds timeout = kHttpTimeout;
};

// How the backends keep to them: a redirect is followed with the same POST, at most
// kHttpMaxRedirects times; a connection not made within kHttpConnectTimeout or kHttpStallTimeout
// without data gives no answer (both also bounded by the request's time-out).
inline constexpr int kHttpMaxRedirects = 5;
inline constexpr std::chrono::seconds kHttpConnectTimeout{60};
inline constexpr std::chrono::seconds kHttpStallTimeout{30};

struct HttpResponse {
    long status = 0;
    std::string body;
};

// Sends body with the given Content-Type and waits for the answer. nullopt when no answer was had
// (bad URL, no connection, time-out, certificate refused) or when the reply body is longer than
// limits.maxReplyBytes (it is not read past that).
std::optional<HttpResponse> httpPost(const std::string& url, const std::string& contentType,
                                     const std::string& body, const HttpLimits& limits = {});

}  // namespace zerda::platform
