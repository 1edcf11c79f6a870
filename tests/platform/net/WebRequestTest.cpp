/*
 * Exercises downloads from a loopback web server, reads of local files and archive entries, and
 * the body buffer with its running SHA-256 digest. Most tests set up a route or a file, start a
 * request on the shared network thread, wait for it to end, and then compare error, status code,
 * byte counts and body. Faults injected per path make the server drip, truncate, drop or never
 * finish an answer. The network thread is one instance for the whole process, and requests made
 * after its shutdown fail, so the test that stops it stands last in its suite.
 */
#include "platform/net/WebRequest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "platform/net/NetworkThread.h"
#include "platform/net/WebResponse.h"
#include "support/LoopbackCdn.h"
#include "support/TempFolder.h"
#include "support/ZipBuilder.h"

namespace engine {
namespace {

using namespace std::chrono_literals;
using keel::test::LoopbackCdn;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Generous: every request here ends within milliseconds unless something hangs.
constexpr auto kTimeout = 10s;

// Yields values from 0 to 250. The i * 31 term alone would repeat every 251 bytes; i / 997 shifts
// the sequence by one after each 997 bytes, so chunks that are lost, doubled or swapped show up in
// a comparison. Byte 1 is 31, byte 9 is 279 % 251 = 28, and byte 997 is 30908 % 251 = 35.
std::string Pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 31 + i / 997) % 251);
    }
    return bytes;
}

// Converting char to uint8_t works modulo 256, so a pattern byte of 200 comes back as 200 even
// where char is signed.
std::vector<std::uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// GoogleTest builds a new fixture for each test, so routes, faults, request counts and files do
// not carry over, while the network thread does.
class WebRequestTest : public ::testing::Test {
protected:
    // Returns the request even if the wait timed out. The failure is recorded with EXPECT because
    // ASSERT can only be used in functions returning void.
    static std::shared_ptr<WebRequest> Fetch(const std::string& address, const TransferLimits& limits = {}) {
        auto request = NetworkThread::Instance().Get(address, limits);
        EXPECT_TRUE(request->WaitForCompletion(kTimeout)) << address;
        return request;
    }

    // The temporary stream is closed at the end of its statement, so the file is complete on
    // return. Any folder within the name must already exist.
    std::filesystem::path WriteFile(const std::string& name, const std::string& bytes) const {
        const auto path = m_folder.path() / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    LoopbackCdn m_cdn;
    keel::test::TempFolder m_folder;
};

TEST_F(WebRequestTest, ReportsBytesAsTheyArriveAndTheWholeBodyAtTheEnd) {
    const std::string body = Pattern(64 * 1024);
    m_cdn.SetRoute("/slow.bin", body);
    // 64 KiB at 256 KiB per second takes about a quarter of a second, long enough for the polling
    // loop to catch the transfer half way.
    m_cdn.InjectFault("/slow.bin", {.dripBytesPerSecond = 256 * 1024});

    const auto request = NetworkThread::Instance().Get(m_cdn.Url("/slow.bin"), {});
    bool sawPartialBytes = false;
    bool sawPartialProgress = false;
    for (const auto deadline = std::chrono::steady_clock::now() + kTimeout;
         !request->IsDone() && std::chrono::steady_clock::now() < deadline;) {
        const float progress = request->DownloadProgress();
        const std::uint64_t bytes = request->DownloadedBytes();
        // Both bounds are strict: 0 and 1 also occur before the first byte and after the last, and
        // would prove nothing about progress in between.
        sawPartialProgress |= progress > 0.0F && progress < 1.0F;
        sawPartialBytes |= bytes > 0 && bytes < body.size();
        // Serves as a pause between polls that ends early once the request is done.
        request->WaitForCompletion(1ms);
    }

    ASSERT_TRUE(request->IsDone());
    EXPECT_TRUE(sawPartialBytes);
    EXPECT_TRUE(sawPartialProgress);
    EXPECT_EQ(request->Error(), "");
    EXPECT_EQ(request->ResponseCode(), 200);
    EXPECT_EQ(request->DownloadedBytes(), body.size());
    EXPECT_EQ(request->DownloadProgress(), 1.0F);
    EXPECT_EQ(request->Data(), Bytes(body));
    EXPECT_EQ(request->Text(), body);
}

TEST_F(WebRequestTest, ADigestedBodyIsDigestedAsItArrivesAndMatchedOnlyAgainstItsOwnDigest) {
    // The extra 17 bytes leave a tail that does not fill a 64-byte SHA-256 block.
    const std::string body = Pattern(3 * 1024 * 1024 + 17);
    m_cdn.SetRoute("/archive.7z", body);
    const Sha256Digest::Value digest = Sha256Digest::OfBytes(Bytes(body));
    Sha256Digest::Value other = digest;
    // Flipping a single bit in the last byte shows that the comparison covers the digest to its
    // end.
    other[31] ^= 1;

    const auto digested = NetworkThread::Instance().Get(m_cdn.Url("/archive.7z"), {}, {.digestBody = true});
    ASSERT_TRUE(digested->WaitForCompletion(kTimeout));
    ASSERT_EQ(digested->Error(), "");
    // Taking the body comes before the digest checks on purpose: the digest must not be computed
    // from data that has since moved out.
    EXPECT_EQ(digested->TakeData(), Bytes(body));
    EXPECT_EQ(digested->BodySha256(), digest) << "kept after the body was handed over";
    EXPECT_TRUE(digested->MatchesSha256(digest).IsSuccess());
    // With no digest listed there is nothing to compare, so the match succeeds whether or not the
    // body was digested.
    EXPECT_TRUE(digested->MatchesSha256(std::nullopt).IsSuccess());
    const Outcome<> mismatch = digested->MatchesSha256(other);
    ASSERT_FALSE(mismatch.IsSuccess());
    EXPECT_THAT(mismatch.GetError(), HasSubstr("SHA-256 mismatch: expected " + Sha256Digest::ToHex(other) +
                                               ", received " + Sha256Digest::ToHex(digest)));

    const auto plain = Fetch(m_cdn.Url("/archive.7z"));
    EXPECT_EQ(plain->BodySha256(), std::nullopt);
    EXPECT_TRUE(plain->MatchesSha256(std::nullopt).IsSuccess());
    EXPECT_FALSE(plain->MatchesSha256(digest).IsSuccess()) << "a listed digest needs a digested body";

    m_cdn.InjectFault("/archive.7z", {.truncateBody = true});
    const auto truncated = NetworkThread::Instance().Get(m_cdn.Url("/archive.7z"), {}, {.digestBody = true});
    ASSERT_TRUE(truncated->WaitForCompletion(kTimeout));
    EXPECT_THAT(truncated->Error(), Not(IsEmpty()));
    // A digest of the part that did arrive would look like a valid one, so a failed transfer must
    // report none.
    EXPECT_EQ(truncated->BodySha256(), std::nullopt);
}

// A body of unannounced length moves each time its buffer grows, while its digest runs behind it.
TEST(WebResponseDigestTest, AGrowingBodyIsDigestedWholeAndAFailedOneHasNoDigest) {
    const std::string body = Pattern(5 * 1024 * 1024 + 3);
    WebResponse growing(TransferLimits::kUnlimitedBytes, true);
    // Part sizes run 1, 4, 13, 40, 121 and so on, and stay between 1 and 65521, so the loop always
    // advances. The last part may reach past the end, which is why count is cut to what remains.
    for (std::size_t from = 0, part = 1; from < body.size(); from += part, part = part * 3 % 65521 + 1) {
        const std::size_t count = std::min(part, body.size() - from);
        ASSERT_TRUE(growing.Append({reinterpret_cast<const std::uint8_t*>(body.data()) + from, count}));
    }
    ASSERT_TRUE(growing.Succeed());
    EXPECT_EQ(growing.BodySha256(), Sha256Digest::OfBytes(Bytes(body)));

    // The cap is 2621441 bytes. The first quarter, 1310720 bytes, fits; the remaining 3932163
    // would bring the total to 5242883, so that append must be refused.
    WebResponse capped(body.size() / 2, true);
    const std::vector<std::uint8_t> bytes = Bytes(body);
    EXPECT_TRUE(capped.Append(std::span(bytes).first(body.size() / 4)));
    EXPECT_FALSE(capped.Append(std::span(bytes).subspan(body.size() / 4))) << "past the cap";
    EXPECT_EQ(capped.BodySha256(), std::nullopt);

    WebResponse aborted(TransferLimits::kUnlimitedBytes, true);
    EXPECT_TRUE(aborted.Append(std::span(bytes).first(1 << 20)));
    EXPECT_TRUE(aborted.Fail("aborted"));
    EXPECT_EQ(aborted.BodySha256(), std::nullopt);
}

TEST_F(WebRequestTest, FailuresOfTheServerAreErrorsNeverSuccess) {
    struct Case {
        const char* name;
        LoopbackCdn::Fault fault;
        long responseCode;
        std::string errorPart;
    };
    // A code of 0 means that no status line arrived before the connection dropped. The truncated
    // case keeps its 200, so the code alone does not tell a caller that a download worked.
    const Case cases[] = {
        {"absent", {}, 404, "HTTP/1.1 404 Not Found"},
        {"status", {.status = 503}, 503, "HTTP/1.1 503"},
        {"dropped", {.dropConnection = true}, 0, ""},
        {"truncated", {.truncateBody = true}, 200, ""},
    };
    const std::string body = Pattern(100 * 1000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = std::string("/") + c.name;
        // The absent case gets no route, which is what makes the server answer 404.
        if (c.responseCode != 404) {
            m_cdn.SetRoute(path, body);
            m_cdn.InjectFault(path, c.fault);
        }

        const auto request = Fetch(m_cdn.Url(path));

        EXPECT_THAT(request->Error(), Not(IsEmpty()));
        EXPECT_THAT(request->Error(), HasSubstr(c.errorPart));
        EXPECT_EQ(request->ResponseCode(), c.responseCode);
        EXPECT_LT(request->Data().size(), body.size());
        // A lower bound only, so a path that was requested more than once still passes.
        EXPECT_GE(m_cdn.RequestCount(path), 1);
    }
}

// A transfer past one of its limits ends like a dropped connection, within about the limit's time:
// a drip below the minimum rate, a drip that outlasts the deadline, a body announced past the size
// cap, and an endless chunked body, which is cut off at the cap instead of being held whole.
TEST_F(WebRequestTest, ATransferPastItsLimitsFailsPromptlyWithoutHoldingTheBody) {
    struct Case {
        const char* name;
        LoopbackCdn::Fault fault;
        TransferLimits limits;
        std::string errorPart;
    };
    // 4 << 20 is 4194304, the number expected in the message of the endless case.
    constexpr std::uint64_t cap = std::uint64_t{4} << 20;
    // Unlimited, the 100000 bytes would take 500 seconds at 200 bytes per second and 5 seconds at
    // 20000, so the first two cases can only end early through their limits. The announced case
    // fails on the stated length, 100000 against 1000.
    const Case cases[] = {
        {"drip", {.dripBytesPerSecond = 200}, {.minBytesPerSecond = 1024, .rateWindow = 1s}, "too slow"},
        {"deadline", {.dripBytesPerSecond = 20'000}, {.deadline = 700ms}, "timed out"},
        {"announced", {}, {.maxBytes = 1000}, "announced 100000 bytes, more than the limit of 1000 bytes"},
        {"endless", {.endlessChunks = true}, {.maxBytes = cap}, "body more than the limit of 4194304 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = std::string("/") + c.name;
        m_cdn.SetRoute(path, Pattern(100 * 1000));
        m_cdn.InjectFault(path, c.fault);
        const auto started = std::chrono::steady_clock::now();

        const auto request = Fetch(m_cdn.Url(path), c.limits);

        EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
        EXPECT_THAT(request->Error(), HasSubstr(c.errorPart));
        // For the endless body this is far below its cap of 4 MiB, so bytes received before the
        // failure must not remain in Data().
        EXPECT_LT(request->Data().size(), 100u * 1000);
        EXPECT_LE(request->DownloadedBytes(), c.limits.maxBytes);
    }
}

TEST_F(WebRequestTest, AFaultAppliesAsOftenAsAsked) {
    m_cdn.SetRoute("/flaky.json", "{}", "application/json");
    m_cdn.InjectFault("/flaky.json", {.status = 500, .times = 1});

    // The address is built without a leading slash, yet the request must reach, and be counted
    // under, the route that has one.
    EXPECT_EQ(Fetch(m_cdn.Url("flaky.json"))->ResponseCode(), 500);
    const auto second = Fetch(m_cdn.Url("flaky.json"));

    EXPECT_EQ(second->Error(), "");
    EXPECT_EQ(second->Text(), "{}");
    EXPECT_EQ(m_cdn.RequestCount("/flaky.json"), 2);
}

TEST_F(WebRequestTest, ServesAFolderBehindItsRoutes) {
    const std::string file = Pattern(3000);
    std::filesystem::create_directory(m_folder.path() / "v2");
    WriteFile("v2/bundle.jpg", file);
    m_cdn.ServeFolder(m_folder.path());
    // This path lies in a folder that is also served from disk but has no file there. The route
    // must answer for it without hiding the bundle next to it.
    m_cdn.SetRoute("/v2/versionconfig.json", R"({"resVersion": 2})");

    EXPECT_EQ(Fetch(m_cdn.Url("/v2/bundle.jpg"))->Text(), file);
    EXPECT_EQ(Fetch(m_cdn.Url("/v2/versionconfig.json"))->Text(), R"({"resVersion": 2})");
    EXPECT_EQ(Fetch(m_cdn.Url("/v2/missing.jpg"))->ResponseCode(), 404);
}

TEST_F(WebRequestTest, ReadsFilesAndArchiveEntriesByEveryKindOfAddress) {
    // Larger than one read chunk, so reads continue across steps of the network thread.
    const std::string file = Pattern(3 * 1024 * 1024 + 17);
    const std::string entry = Pattern(1536 * 1024);
    // Despite its name the file holds pattern bytes, not an archive. Addresses without "!/" must
    // return the file as it is and not try to open it.
    const std::string path = WriteFile("pack.zip", file).string();
    const std::string apk = (m_folder.path() / "base.apk").string();
    keel::test::ZipBuilder()
        .Add("assets/x.bin", entry)
        .Add("assets/stored.txt", "stored", keel::test::ZipBuilder::Compression::Store)
        .WriteTo(apk);

    const std::pair<std::string, std::string> cases[] = {
        {"file://" + path, file},
        {path, file},
        {"jar:file://" + path, file},
        {"jar:file://" + apk + "!/assets/x.bin", entry},
        {"jar:file://" + apk + "!/assets/stored.txt", "stored"},
    };
    for (const auto& [address, expected] : cases) {
        SCOPED_TRACE(address);
        const auto request = Fetch(address);

        EXPECT_EQ(request->Error(), "");
        // Local reads involve no HTTP status, so the code stays 0 and success shows in the empty
        // error.
        EXPECT_EQ(request->ResponseCode(), 0);
        EXPECT_EQ(request->DownloadedBytes(), expected.size());
        EXPECT_EQ(request->DownloadProgress(), 1.0F);
        // Comparing inside EXPECT_TRUE keeps a failure from printing megabytes of body, as
        // EXPECT_EQ would.
        EXPECT_TRUE(request->Text() == expected);
    }
}

TEST_F(WebRequestTest, UnreadableLocalAddressesAreErrors) {
    const std::string notZip = WriteFile("broken.apk", "not a zip archive").string();
    const std::string apk = (m_folder.path() / "base.apk").string();
    keel::test::ZipBuilder().Add("assets/x.bin", "x").WriteTo(apk);
    const std::string missing = (m_folder.path() / "missing.zip").string();

    // Each error must name what could not be read: the file, the folder given in place of a file,
    // the entry missing from a good archive, or the archive itself when it is absent or not a zip.
    // An unknown scheme is reported as unsupported.
    const std::pair<std::string, std::string> cases[] = {
        {"file://" + missing, missing},
        {missing, missing},
        {m_folder.path().string(), m_folder.path().string()},
        {"jar:file://" + apk + "!/assets/y.bin", "assets/y.bin"},
        {"jar:file://" + missing + "!/assets/x.bin", missing},
        {"jar:file://" + notZip + "!/assets/x.bin", notZip},
        {"ftp://127.0.0.1/x.bin", "unsupported"},
    };
    for (const auto& [address, errorPart] : cases) {
        SCOPED_TRACE(address);
        const auto request = Fetch(address);

        EXPECT_THAT(request->Error(), HasSubstr(errorPart));
        EXPECT_THAT(request->Data(), IsEmpty());
    }
}

TEST_F(WebRequestTest, AbortEndsTheRequestAtOnceAndSparesAFinishedOne) {
    m_cdn.SetRoute("/slow.bin", Pattern(64 * 1024));
    // At 1024 bytes per second the body needs about 64 seconds, so the request is certainly
    // unfinished when it is aborted.
    m_cdn.InjectFault("/slow.bin", {.dripBytesPerSecond = 1024});
    m_cdn.SetRoute("/fast.txt", "fast");
    const auto slow = NetworkThread::Instance().Get(m_cdn.Url("/slow.bin"), {});

    slow->Abort();
    // Checked without waiting: the request must already be done when Abort returns, not at the
    // network thread's next step.
    EXPECT_TRUE(slow->IsDone());
    EXPECT_EQ(slow->Error(), "aborted");
    slow->Abort();
    EXPECT_EQ(slow->Error(), "aborted");

    // The network thread has let the aborted transfer go and serves the next one.
    const auto fast = Fetch(m_cdn.Url("/fast.txt"));
    // Aborting after completion must leave the result alone, error and body included.
    fast->Abort();
    EXPECT_EQ(fast->Error(), "");
    EXPECT_EQ(fast->Text(), "fast");
}

// The signals the network thread keeps blocked, from the kernel's view of its threads.
std::uint64_t BlockedSignalsOfTheNetworkThread() {
    // Linux lists one folder per thread here, with the thread's name in comm and its signal masks
    // in status.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        // The kernel keeps at most 15 characters of a thread name; these 12 fit, so the comparison
        // sees the full name.
        if (name != "keel-network") {
            continue;
        }
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);) {
            if (line.starts_with("SigBlk:")) {
                // Skips the seven characters of the label; stoull then passes over the whitespace
                // and reads the mask as hexadecimal.
                return std::stoull(line.substr(7), nullptr, 16);
            }
        }
    }
    ADD_FAILURE() << "no thread named keel-network";
    return 0;
}

bool Blocks(std::uint64_t mask, int signal) {
    // Signal n is bit n - 1 of the mask: SIGPIPE, 13 on Linux, is bit 12, or 0x1000. The shift
    // binds tighter than the &.
    return (mask >> (signal - 1) & 1) != 0;
}

// A broken connection must not kill the process, but a fault of the thread itself must reach the
// crash reporter: a blocked fault signal kills without running any handler.
TEST_F(WebRequestTest, TheNetworkThreadIgnoresBrokenPipesButNotItsOwnFaults) {
    m_cdn.SetRoute("/a.txt", "a");
    // A finished download proves that the network thread is running before /proc is searched for
    // it.
    ASSERT_EQ(Fetch(m_cdn.Url("/a.txt"))->Text(), "a");
    const std::uint64_t blocked = BlockedSignalsOfTheNetworkThread();
    EXPECT_TRUE(Blocks(blocked, SIGPIPE));
    EXPECT_TRUE(Blocks(blocked, SIGTERM));
    for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
        EXPECT_FALSE(Blocks(blocked, fault)) << fault;
    }
}

TEST_F(WebRequestTest, ShutdownFailsUnfinishedAndLaterRequests) {
    m_cdn.SetRoute("/slow.bin", Pattern(64 * 1024));
    m_cdn.InjectFault("/slow.bin", {.dripBytesPerSecond = 1024});
    const auto slow = NetworkThread::Instance().Get(m_cdn.Url("/slow.bin"), {});

    WebRequest::ShutdownNetwork();
    const auto later = NetworkThread::Instance().Get(m_cdn.Url("/slow.bin"), {});

    // Neither request is waited for. The running one must be done once the shutdown returns, and
    // the later one as soon as Get hands it back.
    ASSERT_TRUE(slow->IsDone());
    EXPECT_THAT(slow->Error(), HasSubstr("stopped"));
    ASSERT_TRUE(later->IsDone());
    EXPECT_THAT(later->Error(), HasSubstr("stopped"));
}

}  // namespace
}  // namespace engine
