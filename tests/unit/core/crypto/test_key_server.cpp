// The key server path of GetPublicKey against a loopback HTTP server.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <mutex>
#include <thread>

#include "core/crypto/ZerdaTokenUnitKeyServer.h"
#include "core/devices/ErrorTable.h"
#include "platform/http.h"
#include "tests/support/TokenFixture.h"

namespace zerda::tokenunit {
namespace {

// The key text uses CRLF line breaks and is sent by the server as narrowed bytes.
const std::u16string kPem = u"-----BEGIN PUBLIC KEY-----\r\nMFwwDQYJ\r\n-----END PUBLIC KEY-----";

// A key server on 127.0.0.1 that records every request and answers with the status and body set.
class LoopbackServer {
  public:
    LoopbackServer() {
        // Handlers run on the server thread while the test reads requests_, status_ and body_,
        // hence the mutex.
        server_.Post("/key", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            requests_.push_back(req);
            res.status = status_;
            res.set_content(body_, "text/plain");
        });
        server_.Post("/moved", [](const httplib::Request&, httplib::Response& res) {
            // The /moved handler records nothing, so exactly one recorded request means the client
            // re-sent its POST to /key.
            res.set_redirect("/key", 302);
        });
        // A reply of 1 MiB sent in chunks, with no length announced.
        server_.Post("/chunked", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("text/plain",
                                             [](size_t offset, httplib::DataSink& sink) {
                                                 const std::string chunk(16 * 1024, 'k');
                                                 if (offset >= 1024 * 1024) {
                                                     sink.done();
                                                     return true;
                                                 }
                                                 // Writes 16 KiB a call until the offset reaches 1
                                                 // MiB: 64 chunks.
                                                 return sink.write(chunk.data(), chunk.size());
                                             });
        });
        // A reply trickling 2 bytes every 200 ms, for 20 s at most.
        server_.Post("/trickle", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider(
                "text/plain", [](size_t offset, httplib::DataSink& sink) {
                    // Two bytes per 200 ms up to 200 bytes is 100 writes, about 20 s.
                    if (offset >= 200) {
                        sink.done();
                        return true;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(200));
                    return sink.write("ab", 2);
                });
        });
        // The port is chosen by the system; listening runs on its own thread and the loop below
        // waits so the first request cannot race the start.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~LoopbackServer() {
        // stop() must precede join(), since listen_after_bind() only returns once the server is
        // stopped.
        server_.stop();
        thread_.join();
    }

    // Sets the reply for later requests, under the same mutex the handler reads it with.
    void answer(int status, std::string body) {
        std::lock_guard lock(mutex_);
        status_ = status;
        body_ = std::move(body);
    }
    std::u16string url(const std::string& path = "/key") const {
        return Widen("http://127.0.0.1:" + std::to_string(port_) + path);
    }
    // Returns a copy so callers inspect requests without holding the lock.
    std::vector<httplib::Request> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

  private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<httplib::Request> requests_;
    int status_ = 200;
    // By default a 200 with Err1 is sent, which GetPublicKey turns into SerialNotValidForCa.
    std::string body_ = "Err1";
};

// Whether text is a time of day "HH<sep>MM<sep>SS".
bool isTimeOfDay(std::string_view text, std::string_view sep) {
    // With sep "%3A" the pattern is "99%3A99%3A99", 12 characters; each '9' accepts any digit,
    // other characters must match exactly.
    const std::string pattern = "99" + std::string(sep) + "99" + std::string(sep) + "99";
    if (text.size() != pattern.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (pattern[i] == '9' ? !std::isdigit(static_cast<unsigned char>(text[i]))
                              : text[i] != pattern[i]) {
            return false;
        }
    }
    return true;
}

// A port on 127.0.0.1 that nothing listens on.
int closedPort() {
    // The zeroed address asks for port 0, so the system picks a free port; closing the socket
    // leaves nothing listening there.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

// Each test gets a fresh server and a fresh request log.
class KeyServerTest : public testing::TokenFixture {
  protected:
    LoopbackServer server_;
};

TEST_F(KeyServerTest, PostsTheFormBodyAndReturnsTheKey) {
    server_.answer(200, Narrow(kPem));
    setErrNo(err::Unknown);
    EXPECT_EQ(GetPublicKey(u"1.2.3.4", server_.url()), kPem);
    EXPECT_EQ(errNo(), err::Ok);

    const auto reqs = server_.requests();
    ASSERT_EQ(reqs.size(), 1u);
    const auto& req = reqs[0];
    EXPECT_EQ(req.method, "POST");
    EXPECT_EQ(req.get_header_value("Content-Type"), "application/x-www-form-urlencoded");
    // The anti-cache value is the time of day, URL-encoded like every value.
    const std::string prefix = "Action=GetPublicKey&Serial=1.2.3.4&AntiCache=";
    // The fields arrive in this order, and the colons of the time are sent as %3A.
    ASSERT_TRUE(req.body.starts_with(prefix)) << req.body;
    EXPECT_TRUE(isTimeOfDay(std::string_view(req.body).substr(prefix.size()), "%3A")) << req.body;
    EXPECT_EQ(req.get_param_value("Action"), "GetPublicKey");
    EXPECT_EQ(req.get_param_value("Serial"), "1.2.3.4");
    EXPECT_TRUE(isTimeOfDay(req.get_param_value("AntiCache"), ":"));
}

TEST_F(KeyServerTest, AMovedServerIsFollowedWithTheSameRequest) {
    server_.answer(200, Narrow(kPem));
    EXPECT_EQ(GetPublicKey(u"1.2.3.4", server_.url("/moved")), kPem);
    EXPECT_EQ(errNo(), err::Ok);
    const auto reqs = server_.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].method, "POST");
    EXPECT_EQ(reqs[0].get_param_value("Serial"), "1.2.3.4");
}

TEST_F(KeyServerTest, AnswersBecomeErrors) {
    struct Case {
        int status;
        std::string body;
        uint8_t error;
        std::u16string result;
    };
    // Only an exact "Err1" with 200 becomes SerialNotValidForCa; any non-200 gives error 32 even
    // when the body is a key, and "Err1\r\n" is not an exact match so it passes through.
    const Case cases[] = {
        {200, "Err1", err::SerialNotValidForCa, u""},
        {404, "Not Found", 32, u""},
        {500, Narrow(kPem), 32, u""},
        {200, "", err::Ok, u""},  // any other 200 answer is passed on unchanged
        {200, "Err1\r\n", err::Ok, u"Err1\r\n"},
    };
    for (const auto& c : cases) {
        server_.answer(c.status, c.body);
        setErrNo(err::Ok);
        EXPECT_EQ(GetPublicKey(u"1.2.3.4", server_.url()), c.result) << c.status << " " << c.body;
        EXPECT_EQ(errNo(), c.error) << c.status << " " << c.body;
    }
}

// A reply longer than a public key can be is no answer (16), whether its length is announced or
// not; the limit itself still passes.
TEST_F(KeyServerTest, RepliesPastTheLimitAreUnknownError) {
    server_.answer(200, std::string(platform::kHttpMaxReplyBytes, 'k'));
    setErrNo(err::Unknown);
    // A reply of exactly kHttpMaxReplyBytes is accepted; one byte more, or the unannounced 1 MiB
    // reply, gives an empty result with Unknown.
    EXPECT_EQ(GetPublicKey(u"1.2.3.4", server_.url()).size(), platform::kHttpMaxReplyBytes);
    EXPECT_EQ(errNo(), err::Ok);

    server_.answer(200, std::string(platform::kHttpMaxReplyBytes + 1, 'k'));
    setErrNo(err::Ok);
    EXPECT_EQ(GetPublicKey(u"1.2.3.4", server_.url()), u"");
    EXPECT_EQ(errNo(), err::Unknown);

    setErrNo(err::Ok);
    EXPECT_EQ(GetPublicKey(u"1.2.3.4", server_.url("/chunked")), u"");
    EXPECT_EQ(errNo(), err::Unknown);
}

// The time limit bounds the whole request, not only the pauses between bytes.
TEST_F(KeyServerTest, TricklingReplyEndsWithTheTimeLimit) {
    const auto start = std::chrono::steady_clock::now();
    // Calls httpPost directly with a 1 s limit against a reply that would take about 20 s;
    // finishing within 5 s shows the limit ended it.
    const auto reply = platform::httpPost(Narrow(server_.url("/trickle")), "text/plain", "x",
                                          {.timeout = std::chrono::milliseconds(1000)});
    EXPECT_FALSE(reply);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(KeyServerTest, NoServerIsUnknownError) {
    const auto url = Widen("http://127.0.0.1:" + std::to_string(closedPort()) + "/key");
    setErrNo(err::Ok);
    EXPECT_EQ(GetPublicKey(u"1.2.3.4", url), u"");
    EXPECT_EQ(errNo(), err::Unknown);

    setErrNo(err::Ok);
    // A text that does not parse as a URL ends the same way as an unreachable server.
    EXPECT_EQ(GetPublicKey(u"1.2.3.4", u"not a url"), u"");
    EXPECT_EQ(errNo(), err::Unknown);
}

TEST_F(KeyServerTest, ShortSerialIsReplacedByTheSelectedTokensSerial) {
    // Serial 0A1B2C3D becomes dotted decimal byte by byte: 0A = 10, 1B = 27, 2C = 44, 3D = 61,
    // giving 10.27.44.61.
    auto token = selectToken("0A1B2C3D");
    server_.answer(200, Narrow(kPem));
    // Five, zero and six characters, each shorter than seven, so each is replaced.
    for (const char16_t* serial : {u"1.2.3", u"", u"123456"}) {
        setErrNo(err::Unknown);
        EXPECT_EQ(GetPublicKey(serial, server_.url()), kPem);
        EXPECT_EQ(errNo(), err::Ok);
        EXPECT_EQ(server_.requests().back().get_param_value("Serial"), "10.27.44.61");
    }
    // Seven characters are sent as given, whatever token is selected.
    GetPublicKey(u"9.9.9.9", server_.url());
    EXPECT_EQ(server_.requests().back().get_param_value("Serial"), "9.9.9.9");
    // The replacement serial comes from the selection itself, without a request to the token.
    EXPECT_EQ(token->requestCount(), 0u);  // the key server path sends nothing to the token
}

TEST_F(KeyServerTest, ShortSerialWithNothingSelectedSendsNothing) {
    setErrNo(err::Ok);
    // With no token selected a short serial cannot be replaced, so nothing is posted and the error
    // is Unknown.
    EXPECT_EQ(GetPublicKey(u"1.2.3", server_.url()), u"");
    EXPECT_EQ(errNo(), err::Unknown);
    EXPECT_TRUE(server_.requests().empty());
}

TEST_F(KeyServerTest, SerialTextCannotAddFormFields) {
    server_.answer(200, Narrow(kPem));
    // The & and = are URL-encoded, so they stay inside the Serial value instead of starting new
    // fields.
    GetPublicKey(u"1.2.3.4&x=1&Action=Other", server_.url());
    const auto req = server_.requests().back();
    EXPECT_EQ(req.get_param_value("Serial"), "1.2.3.4&x=1&Action=Other");
    EXPECT_FALSE(req.has_param("x"));
    EXPECT_EQ(req.get_param_value_count("Action"), 1u);
    EXPECT_EQ(req.get_param_value("Action"), "GetPublicKey");
}

TEST_F(KeyServerTest, ShortUrlTakesTheTokenPath) {
    // Two characters are no URL: the key comes from the selected token (here: no reply at all).
    auto token = selectToken("0A1B2C3D");
    // Returning nullopt makes the token send no reply at all.
    token->setResponder([](const wire::Packet&) { return std::nullopt; });
    setErrNo(err::Ok);
    EXPECT_EQ(GetPublicKey(u"1.2.3.4", u"ab"), u"");
    EXPECT_TRUE(server_.requests().empty());
    EXPECT_EQ(errNo(), err::RsaKeyPairNotAvailable);  // no status word read: no key pair
}

}  // namespace
}  // namespace zerda::tokenunit
