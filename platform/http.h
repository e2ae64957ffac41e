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
