// One synchronous POST through WinHTTP. Redirects are followed here rather than by WinHTTP, which
// turns a redirected POST into a GET: the same POST goes to the new address (http or https only),
// at most kHttpMaxRedirects times, as the Linux client does. The reply is capped and the whole
// request has a deadline (platform/http.h).
#include <windows.h>
// windows.h first: winhttp.h needs its types.
#include <winhttp.h>

#include <algorithm>
#include <vector>

#include "platform/http.h"
#include "platform/win_text.h"

namespace zerda::platform {
namespace {

using Clock = std::chrono::steady_clock;

// Owns one WinHTTP handle and closes it once. Within postOnce, the request is declared after its
// connection and so is closed before it.
class Handle {
  public:
    explicit Handle(HINTERNET h = nullptr) : h_(h) {}
    ~Handle() {
        if (h_) WinHttpCloseHandle(h_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HINTERNET get() const { return h_; }
    explicit operator bool() const { return h_ != nullptr; }

  private:
    HINTERNET h_;
};

struct Url {
    bool https = false;
    std::wstring host;
    INTERNET_PORT port = 0;
    std::wstring path;  // path and query
};

// A length of -1 with no buffer asks WinHttpCrackUrl for pointers into text rather than copies.
// Only http and https are accepted, the query is appended to the path, an empty path becomes "/",
// and an empty host is refused.
std::optional<Url> crack(const std::wstring& text) {
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    parts.dwSchemeLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(text.c_str(), static_cast<DWORD>(text.size()), 0, &parts))
        return std::nullopt;
    if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)
        return std::nullopt;
    Url url;
    url.https = parts.nScheme == INTERNET_SCHEME_HTTPS;
    url.host.assign(parts.lpszHostName, parts.dwHostNameLength);
    url.port = parts.nPort;
    url.path.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
    if (parts.lpszExtraInfo) url.path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (url.path.empty()) url.path = L"/";
    if (url.host.empty()) return std::nullopt;
    return url;
}

// The absolute address a Location header names, seen from the address that answered.
std::wstring resolve(const std::wstring& base, const Url& from, const std::wstring& location) {
    // An absolute location is kept as it is. "//" takes the scheme of the answering address, "/"
    // joins the origin, and otherwise the location replaces the last path segment: "c" seen from
    // path /a/b?x gives origin + /a/c.
    if (location.find(L"://") != std::wstring::npos) return location;
    const std::wstring origin = base.substr(0, base.find(L'/', base.find(L"://") + 3));
    if (location.starts_with(L"//")) return (from.https ? L"https:" : L"http:") + location;
    if (location.starts_with(L"/")) return origin + location;
    std::wstring dir = from.path.substr(0, from.path.find(L'?'));
    dir = dir.substr(0, dir.rfind(L'/') + 1);
    return origin + dir + location;
}

// Takes the smaller of the phase limit and the time left before the deadline, at least 1 ms. With
// 5 s left and the 60 s connect limit it gives 5000.
int timeoutMs(Clock::time_point deadline, std::chrono::milliseconds phase) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<int64_t>(1, std::min(left, phase).count()));
}

struct Exchange {
    DWORD status = 0;
    std::wstring location;  // of a redirect
    std::string body;
};

// One POST to one address; nullopt when no complete answer came.
std::optional<Exchange> postOnce(HINTERNET session, const Url& url, const std::wstring& headers,
                                 const std::string& body, Clock::time_point deadline,
                                 size_t maxReplyBytes) {
    // The resolve, connect, send and receive time-outs are set on the session before each hop, so
    // every hop is bounded by the time the whole request has left.
    WinHttpSetTimeouts(
        session, timeoutMs(deadline, kHttpConnectTimeout), timeoutMs(deadline, kHttpConnectTimeout),
        timeoutMs(deadline, kHttpStallTimeout), timeoutMs(deadline, kHttpStallTimeout));
    Handle connection(WinHttpConnect(session, url.host.c_str(), url.port, 0));
    if (!connection) return std::nullopt;
    Handle request(WinHttpOpenRequest(connection.get(), L"POST", url.path.c_str(), nullptr,
                                      WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                      url.https ? WINHTTP_FLAG_SECURE : 0));
    if (!request) return std::nullopt;
    // WinHTTP's own redirects are turned off so the status and Location reach this code.
    DWORD noRedirects = WINHTTP_DISABLE_REDIRECTS;
    WinHttpSetOption(request.get(), WINHTTP_OPTION_DISABLE_FEATURE, &noRedirects,
                     sizeof noRedirects);
    // The body goes out whole with the request, its total length equal to its size, so no separate
    // write follows.
    if (!WinHttpSendRequest(request.get(), headers.c_str(), static_cast<DWORD>(headers.size()),
                            const_cast<char*>(body.data()), static_cast<DWORD>(body.size()),
                            static_cast<DWORD>(body.size()), 0) ||
        !WinHttpReceiveResponse(request.get(), nullptr))
        return std::nullopt;

    Exchange out;
    DWORD size = sizeof out.status;
    if (!WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &out.status, &size,
                             WINHTTP_NO_HEADER_INDEX))
        return std::nullopt;
    if (out.status == 301 || out.status == 302 || out.status == 303 || out.status == 307 ||
        out.status == 308) {
        DWORD bytes = 0;
        // The first query, with no buffer, only reports the Location's size in bytes; the second
        // reads it into a buffer with one spare unit.
        WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX,
                            nullptr, &bytes, WINHTTP_NO_HEADER_INDEX);
        if (bytes > 0) {
            std::vector<wchar_t> location(bytes / sizeof(wchar_t) + 1);
            if (WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_LOCATION,
                                    WINHTTP_HEADER_NAME_BY_INDEX, location.data(), &bytes,
                                    WINHTTP_NO_HEADER_INDEX))
                out.location.assign(location.data(), bytes / sizeof(wchar_t));
        }
        // A redirect status without a Location falls through, and its body is read as the answer.
        if (!out.location.empty()) return out;  // its body is not read
    }
    for (;;) {
        // The per-read time-outs bound only each wait, so the overall deadline is checked before
        // every read.
        if (Clock::now() >= deadline) return std::nullopt;
        DWORD available = 0;
        if (!WinHttpQueryDataAvailable(request.get(), &available)) return std::nullopt;
        if (available == 0) break;
        // The cap is checked before reading, so an overlong reply fails without being stored.
        if (out.body.size() + available > maxReplyBytes) return std::nullopt;
        const size_t at = out.body.size();
        out.body.resize(at + available);
        DWORD read = 0;
        if (!WinHttpReadData(request.get(), out.body.data() + at, available, &read))
            return std::nullopt;
        // The body shrinks back to the bytes actually read.
        out.body.resize(at + read);
    }
    return out;
}

}  // namespace

std::optional<HttpResponse> httpPost(const std::string& url, const std::string& contentType,
                                     const std::string& body, const HttpLimits& limits) {
    // One deadline covers the whole chain of redirects.
    const auto deadline = Clock::now() + limits.timeout;
    Handle session(WinHttpOpen(L"LZerdaToken", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                               WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) return std::nullopt;
    // The header line ends with CRLF, and its length is passed explicitly.
    const std::wstring headers = L"Content-Type: " + text::wideFromUtf8(contentType) + L"\r\n";
    std::wstring address = text::wideFromUtf8(url);
    for (int redirects = 0;; ++redirects) {
        const auto target = crack(address);
        if (!target) return std::nullopt;
        auto answer =
            postOnce(session.get(), *target, headers, body, deadline, limits.maxReplyBytes);
        if (!answer) return std::nullopt;
        if (answer->location.empty())
            return HttpResponse{static_cast<long>(answer->status), std::move(answer->body)};
        // redirects counts hops already followed: with kHttpMaxRedirects 5, a redirect on the
        // sixth request gives no answer.
        if (redirects == kHttpMaxRedirects) return std::nullopt;
        // The new address is resolved against the one that answered, then cracked again at the top
        // of the loop, so a target other than http or https ends the request.
        address = resolve(address, *target, answer->location);
    }
}

}  // namespace zerda::platform
