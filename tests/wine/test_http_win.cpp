// The WinHTTP client against a loopback server of its own (Winsock, one connection at a time): the
// POST as sent, redirects followed with the same POST up to the limit, the reply cap, no answer.
#include <gtest/gtest.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/http.h"

namespace zerda {
namespace {

// What the server parsed from one connection: the method and path from the request line, the
// Content-Type header, and exactly Content-Length bytes of body.
struct Request {
    std::string method, path, contentType, body;
};

// The canned answer of a route; an empty location sends no Location header.
struct Reply {
    int status = 200;
    std::string location;  // for a redirect
    std::string body;
};

class LoopbackServer {
  public:
    LoopbackServer() {
        WSADATA wsa;
        WSAStartup(MAKEWORD(2, 2), &wsa);
        listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        int len = sizeof addr;
        // bind asked for port 0 (addr is value-initialised), so the port actually assigned is read
        // back here.
        getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        listen(listener_, 8);
        // The thread starts only after listen, so accept always runs on a listening socket.
        thread_ = std::thread([this] { serve(); });
    }
    // Closing the listener makes the blocking accept return INVALID_SOCKET, so serve returns and
    // join can finish; stop_ ends the loop if a client was accepted just before.
    ~LoopbackServer() {
        stop_ = true;
        closesocket(listener_);
        thread_.join();
        WSACleanup();
    }

    // Replaces any earlier reply for the path; tests may re-route while the server runs.
    void route(const std::string& path, Reply reply) {
        std::lock_guard lock(mutex_);
        routes_[path] = std::move(reply);
    }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    // Returns a copy, so the caller reads it without holding the lock.
    std::vector<Request> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

  private:
    void serve() {
        while (!stop_) {
            SOCKET client = accept(listener_, nullptr, nullptr);
            if (client == INVALID_SOCKET) return;
            handle(client);
            closesocket(client);
        }
    }

    // Reads until the blank line ends the head, then until the body is complete: a head ending at
    // 100 with length 5 stops once data holds 109 bytes. If recv fails or the peer closes before
    // that, the request is neither recorded nor answered.
    void handle(SOCKET client) {
        std::string data;
        char buf[4096];
        size_t headEnd = std::string::npos;
        size_t length = 0;
        for (;;) {
            if (headEnd != std::string::npos && data.size() >= headEnd + 4 + length) break;
            const int n = recv(client, buf, sizeof buf, 0);
            if (n <= 0) return;
            data.append(buf, n);
            // The "0" prefix lets a missing Content-Length (empty string) parse as 0 instead of
            // making stoul throw; "0" + "12" gives "012", which is 12.
            if (headEnd == std::string::npos &&
                (headEnd = data.find("\r\n\r\n")) != std::string::npos)
                length = std::stoul(
                    std::string("0").append(header(data.substr(0, headEnd), "content-length")));
        }
        Request request;
        const std::string head = data.substr(0, headEnd);
        // For "POST /key HTTP/1.1", the method runs up to the first space and the path lies
        // between the first and second spaces.
        request.method = head.substr(0, head.find(' '));
        request.path = head.substr(head.find(' ') + 1);
        request.path = request.path.substr(0, request.path.find(' '));
        request.contentType = header(head, "content-type");
        request.body = data.substr(headEnd + 4, length);
        Reply reply;
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
            // operator[] is reached only when count found the path, so no route is added; unknown
            // paths get a 404 with an empty body.
            reply = routes_.count(request.path) ? routes_[request.path] : Reply{404, "", ""};
        }
        std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " X\r\n";
        if (!reply.location.empty()) out += "Location: " + reply.location + "\r\n";
        // Connection: close and the SD_SEND shutdown mark the end of the reply before serve closes
        // the socket.
        out += "Content-Length: " + std::to_string(reply.body.size()) +
               "\r\nConnection: close\r\n\r\n" + reply.body;
        send(client, out.data(), static_cast<int>(out.size()), 0);
        shutdown(client, SD_SEND);
    }

    // Matches case-insensitively by searching a lowercased copy of the same length, so offsets
    // carry over to head; name must already be lowercase. The leading CRLF keeps the request line
    // from matching. The 3 skips CRLF and the colon. For the last header, find gives npos and
    // substr takes the rest.
    static std::string header(const std::string& head, const std::string& name) {
        std::string lower;
        for (char c : head) lower.push_back(static_cast<char>(std::tolower(c)));
        const size_t at = lower.find("\r\n" + name + ":");
        if (at == std::string::npos) return {};
        size_t from = at + 3 + name.size();
        while (from < head.size() && head[from] == ' ') ++from;
        return head.substr(from, head.find("\r\n", from) - from);
    }

    SOCKET listener_;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::map<std::string, Reply> routes_;
    std::vector<Request> requests_;
};

// Each test gets a fresh server, so routes and recorded requests start empty.
class WinHttp : public ::testing::Test {
  protected:
    LoopbackServer server_;
};

TEST_F(WinHttp, PostsTheBodyWithItsContentType) {
    server_.route("/key", {200, "", "PEM"});
    const auto answer = platform::httpPost(server_.url("/key"), "application/x-www-form-urlencoded",
                                           "Action=GetPublicKey&Serial=1.2.3.4");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->body, "PEM");
    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].contentType, "application/x-www-form-urlencoded");
    EXPECT_EQ(requests[0].body, "Action=GetPublicKey&Serial=1.2.3.4");
}

TEST_F(WinHttp, StatusOtherThan200IsAnAnswer) {
    server_.route("/key", {500, "", "oops"});
    const auto answer = platform::httpPost(server_.url("/key"), "text/plain", "x");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 500);
}

// The server persists across the loop, so before counts the earlier iterations; each status must
// add exactly two requests, the second a POST to /key with the same body.
TEST_F(WinHttp, RedirectsAreFollowedWithTheSamePost) {
    for (int status : {301, 302, 303, 307, 308}) {
        server_.route("/moved", {status, "/key", ""});
        server_.route("/key", {200, "", "PEM"});
        const size_t before = server_.requests().size();
        const auto answer = platform::httpPost(server_.url("/moved"), "text/plain", "body");
        ASSERT_TRUE(answer) << status;
        EXPECT_EQ(answer->body, "PEM");
        const auto requests = server_.requests();
        ASSERT_EQ(requests.size(), before + 2) << status;
        EXPECT_EQ(requests.back().path, "/key");
        EXPECT_EQ(requests.back().method, "POST") << status;
        EXPECT_EQ(requests.back().body, "body") << status;
    }
}

// /hop1 redirects to /key by a relative path, and each higher hop to the one below it by an
// absolute URL. /hop5 takes five redirects to reach /key; /hop6 takes six, one over the limit.
TEST_F(WinHttp, AtMostFiveRedirectsAreFollowed) {
    server_.route("/key", {200, "", "PEM"});
    for (int i = 1; i <= 6; ++i)
        server_.route("/hop" + std::to_string(i),
                      {302, i == 1 ? "/key" : server_.url("/hop" + std::to_string(i - 1)), ""});
    EXPECT_TRUE(platform::httpPost(server_.url("/hop5"), "text/plain", "x"));
    EXPECT_FALSE(platform::httpPost(server_.url("/hop6"), "text/plain", "x"));
}

// A body of exactly the cap comes back whole; one byte more yields no answer at all, not a
// truncated body.
TEST_F(WinHttp, ReplyLongerThanTheCapGivesNoAnswer) {
    server_.route("/full", {200, "", std::string(platform::kHttpMaxReplyBytes, 'a')});
    server_.route("/over", {200, "", std::string(platform::kHttpMaxReplyBytes + 1, 'a')});
    const auto full = platform::httpPost(server_.url("/full"), "text/plain", "x");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->body.size(), platform::kHttpMaxReplyBytes);
    EXPECT_FALSE(platform::httpPost(server_.url("/over"), "text/plain", "x"));
}

// Nothing is expected to listen on loopback port 1; the ftp scheme and the unparsable string must
// also fail.
TEST(WinHttpNoServer, RefusedConnectionAndBadAddressesGiveNoAnswer) {
    EXPECT_FALSE(platform::httpPost("http://127.0.0.1:1/key", "text/plain", "x"));
    EXPECT_FALSE(platform::httpPost("ftp://127.0.0.1/key", "text/plain", "x"));
    EXPECT_FALSE(platform::httpPost("not a url", "text/plain", "x"));
}

}  // namespace
}  // namespace zerda
