#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include <httplib.h>

#include "platform/net/HttpPost.h"
#include "support/TempFolder.h"

namespace engine {
namespace {

using namespace std::chrono_literals;

// A self-signed certificate for 127.0.0.1 and its key, made for this test only: no system trusts it.
constexpr const char* kUntrustedCertificate = R"(-----BEGIN CERTIFICATE-----
MIIBkDCCATagAwIBAgIUPOwV4o9KRkaLae6MtwWTbGHq6RowCgYIKoZIzj0EAwIw
FDESMBAGA1UEAwwJMTI3LjAuMC4xMCAXDTI2MTIyMzA4MTIwOVoYDzIxMjYxMTI5
MDgxMjA5WjAUMRIwEAYDVQQDDAkxMjcuMC4wLjEwWTATBgcqhkjOPQIBBggqhkjO
PQMBBwNCAATrFHL3ZfLLSZBvNLqE0mWd+V671sb2SSwaQPYCVB5oebpD/jAiUxBd
9FYr5Cb2LQ5V6kLV0JTKCLd55QXndMWeo2QwYjAdBgNVHQ4EFgQUc7884hkIUIPE
CVZb/B30W3DoApAwHwYDVR0jBBgwFoAUc7884hkIUIPECVZb/B30W3DoApAwDwYD
VR0TAQH/BAUwAwEB/zAPBgNVHREECDAGhwR/AAABMAoGCCqGSM49BAMCA0gAMEUC
IQCLt3NiOvV2sCtsooriZl2nkwBfxfKPdcfidPai9SO/lQIgVnZOEba4Zm5tDLwB
37KDrqtBr4isfa9BkO1z8EFGcZU=
-----END CERTIFICATE-----
)";
constexpr const char* kUntrustedKey = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQggIaHkhWEG/1p/M9j
S6ssA0DQ9zdQ71NJciHgU3c8PEihRANCAATrFHL3ZfLLSZBvNLqE0mWd+V671sb2
SSwaQPYCVB5oebpD/jAiUxBd9FYr5Cb2LQ5V6kLV0JTKCLd55QXndMWe
-----END PRIVATE KEY-----
)";

// Runs a server on 127.0.0.1 on a thread of its own for as long as the object lives.
template <class Server>
class Serving {
public:
    template <class... Args>
    explicit Serving(Args&&... args) : server(std::forward<Args>(args)...) {}
    ~Serving() {
        server.stop();
        m_Thread.join();
    }

    void Start() {
        m_Port = server.bind_to_any_port("127.0.0.1");
        m_Thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) {
            std::this_thread::yield();
        }
    }
    int Port() const { return m_Port; }

    Server server;

private:
    int m_Port = 0;
    std::thread m_Thread;
};

TEST(HttpPostTest, RefusesAServerWhoseCertificateIsNotTrusted) {
    keel::test::TempFolder folder;
    std::ofstream(folder.path() / "cert.pem") << kUntrustedCertificate;
    std::ofstream(folder.path() / "key.pem") << kUntrustedKey;
    Serving<httplib::SSLServer> https((folder.path() / "cert.pem").c_str(),
                                      (folder.path() / "key.pem").c_str());
    ASSERT_TRUE(https.server.is_valid());
    std::atomic<int> received{0};
    https.server.Post("/collect", [&](const httplib::Request&, httplib::Response&) { ++received; });
    https.Start();
    const std::atomic<bool> cancel{false};

    const HttpPost::Result result =
        HttpPost::Send("https://127.0.0.1:" + std::to_string(https.Port()) + "/collect", "[]",
                       "application/json", 5s, cancel);

    EXPECT_FALSE(result.Succeeded());
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.error.find("certificate"), std::string::npos) << result.error;
    EXPECT_EQ(received.load(), 0) << "nothing was posted";
}

TEST(HttpPostTest, DoesNotFollowARedirect) {
    Serving<httplib::Server> http;
    std::atomic<int> redirected{0};
    http.server.Post("/collect", [](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("/elsewhere", 307);
    });
    http.server.Post("/elsewhere", [&](const httplib::Request&, httplib::Response&) { ++redirected; });
    http.Start();
    const std::atomic<bool> cancel{false};

    const HttpPost::Result result =
        HttpPost::Send("http://127.0.0.1:" + std::to_string(http.Port()) + "/collect", "[1]",
                       "application/json", 5s, cancel);

    EXPECT_EQ(result.status, 307);
    EXPECT_TRUE(result.error.empty()) << result.error;
    EXPECT_FALSE(result.Succeeded());
    EXPECT_EQ(redirected.load(), 0);
}

TEST(HttpPostTest, ACancelEndsAPostInFlight) {
    Serving<httplib::Server> http;
    std::mutex mutex;
    std::condition_variable changed;
    bool arrived = false;
    bool released = false;
    http.server.Post("/collect", [&](const httplib::Request&, httplib::Response&) {
        std::unique_lock lock(mutex);
        arrived = true;
        changed.notify_all();
        changed.wait_for(lock, 10s, [&] { return released; });
    });
    http.Start();
    std::atomic<bool> cancel{false};

    auto post = std::async(std::launch::async, [&] {
        return HttpPost::Send("http://127.0.0.1:" + std::to_string(http.Port()) + "/collect", "[]",
                              "application/json", 30s, cancel);
    });
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return arrived; }));
    }
    cancel.store(true);
    const bool ended = post.wait_for(5s) == std::future_status::ready;
    {
        std::lock_guard lock(mutex);
        released = true;
    }
    changed.notify_all();

    ASSERT_TRUE(ended) << "the post outlived its cancel";
    EXPECT_EQ(post.get().error, "cancelled");
}

TEST(HttpPostTest, TheRedactedAddressKeepsOnlyWhereItLeads) {
    EXPECT_EQ(HttpPost::Redacted("https://user:secret@Receiver.Example:8443/collect?token=abc#x"),
              "https://Receiver.Example:8443");
    EXPECT_EQ(HttpPost::Redacted("http://127.0.0.1/collect"), "http://127.0.0.1");
    EXPECT_EQ(HttpPost::Redacted("no scheme/collect?token=abc"), "(not an address)");
}

}  // namespace
}  // namespace engine
