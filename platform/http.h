// One synchronous HTTP POST (the key server client).
#pragma once

#include <optional>
#include <string>

namespace zerda::platform {

struct HttpResponse {
    long status = 0;
    std::string body;
};

// Sends body with the given Content-Type and waits for the answer. nullopt when no answer was had
// (bad URL, no connection, time-out, certificate refused).
std::optional<HttpResponse> httpPost(const std::string& url, const std::string& contentType,
                                     const std::string& body);

}  // namespace zerda::platform
