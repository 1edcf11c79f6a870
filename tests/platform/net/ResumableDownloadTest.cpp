#include "platform/net/ResumableDownload.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/InputFile.h"
#include "platform/net/NetworkThread.h"
#include "platform/net/PartialFile.h"
#include "support/LoopbackCdn.h"
#include "support/TempFolder.h"

namespace engine {
namespace {

using namespace std::chrono_literals;
using keel::test::LoopbackCdn;
using ::testing::HasSubstr;

constexpr auto kTimeout = 10s;
// What LoopbackCdn sends per write; a cut connection may have sent up to one beyond the cut.
constexpr std::uint64_t kServerChunkBytes = 256 * 1024;
constexpr std::size_t kArchiveBytes = 3 * 1024 * 1024 + 17;

std::string Pattern(std::size_t size, unsigned seed = 0) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 31 + i / 997 + seed) % 251);
    }
    return bytes;
}

Sha256Digest::Value DigestOf(const std::string& bytes) {
    return Sha256Digest::OfBytes({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

class ResumableDownloadTest : public ::testing::Test {
protected:
    ResumableDownloadTest() { m_cdn.SetRoute("/patch.7z", m_archive); }

    ResumableDownload::Plan PlanFor(std::optional<Sha256Digest::Value> sha256, std::uint64_t listed) const {
        return {.address = m_cdn.Url("/patch.7z"),
                .file = PartialPath(),
                .limits = {},
                .listedBytes = listed,
                .sha256 = sha256};
    }
    ResumableDownload::Plan Listed() const { return PlanFor(DigestOf(m_archive), m_archive.size()); }

    std::filesystem::path PartialPath() const {
        return ResumableDownload::PathFor(m_folder.path(), "patch.7z",
                                          static_cast<std::int64_t>(m_archive.size()), DigestOf(m_archive));
    }
    void HoldPartial(const std::string& bytes) const {
        std::ofstream(PartialPath(), std::ios::binary) << bytes;
    }
    std::string PartialContent() const {
        const Outcome<std::string> text = InputFile::ReadText(PartialPath());
        return text.IsSuccess() ? text.GetValue() : "(missing: " + text.GetError() + ")";
    }

    static Outcome<> Run(ResumableDownload& download) {
        while (!download.Poll()) {
            if (!download.WaitForAttempt(kTimeout)) {
                return Failure{"an attempt did not end in time"};
            }
        }
        return download.Result();
    }

    const std::string m_archive = Pattern(kArchiveBytes);
    LoopbackCdn m_cdn;
    keel::test::TempFolder m_folder;
};

TEST_F(ResumableDownloadTest, ConnectionCutHalfwayResumesWithARangeFromTheBytesReceived) {
    m_cdn.InjectFault("/patch.7z", {.cutAfterBytes = kArchiveBytes / 2, .times = 1});

    ResumableDownload download(NetworkThread::Instance(), Listed());
    ASSERT_TRUE(Run(download).IsSuccess()) << download.Result().GetError();

    EXPECT_TRUE(PartialContent() == m_archive);
    EXPECT_EQ(download.DownloadedBytes(), m_archive.size());
    EXPECT_EQ(m_cdn.RequestCount("/patch.7z"), 2);
    EXPECT_THAT(m_cdn.LatestRange("/patch.7z"), HasSubstr("bytes="));
    EXPECT_NE(m_cdn.LatestRange("/patch.7z"), "bytes=0-");
    EXPECT_LE(m_cdn.BytesServed("/patch.7z"), m_archive.size() + kServerChunkBytes);
}

TEST_F(ResumableDownloadTest, ServerIgnoringRangesStartsTheFileOverFromItsWholeAnswer) {
    m_cdn.ServeRanges(false);
    HoldPartial(m_archive.substr(0, kArchiveBytes / 3));

    ResumableDownload download(NetworkThread::Instance(), Listed());
    ASSERT_TRUE(Run(download).IsSuccess()) << download.Result().GetError();

    EXPECT_TRUE(PartialContent() == m_archive);
    EXPECT_EQ(m_cdn.RequestCount("/patch.7z"), 1);
    EXPECT_EQ(m_cdn.LatestRange("/patch.7z"), "bytes=" + std::to_string(kArchiveBytes / 3) + "-");
    EXPECT_EQ(m_cdn.BytesServed("/patch.7z"), m_archive.size());
}

// What the partial file holds before the download, and what the download must do with it.
struct HeldCase {
    const char* name;
    std::string held;
    int requests;  // requests the download needs; the last one asks for the whole file
};

class ResumableDownloadHeldTest : public ResumableDownloadTest,
                                  public ::testing::WithParamInterface<HeldCase> {};

TEST_P(ResumableDownloadHeldTest, EndsWithTheWholeCheckedFile) {
    const HeldCase& held = GetParam();
    HoldPartial(held.held);
    ResumableDownload download(NetworkThread::Instance(), Listed());
    ASSERT_TRUE(Run(download).IsSuccess()) << download.Result().GetError();

    EXPECT_TRUE(PartialContent() == m_archive);
    EXPECT_EQ(m_cdn.RequestCount("/patch.7z"), held.requests);
    EXPECT_EQ(m_cdn.LatestRange("/patch.7z"), "");
    const std::uint64_t resumed = held.requests == 1 ? 0 : m_archive.size() - held.held.size();
    EXPECT_EQ(m_cdn.BytesServed("/patch.7z"), resumed + m_archive.size());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResumableDownloadHeldTest,
    ::testing::Values(
        // Another file's bytes: the resumed digest fails, and the whole file is fetched once more.
        HeldCase{"WrongBytes", Pattern(kArchiveBytes / 2, 7), 2},
        // More than the listed size: it cannot be this archive, so nothing of it is asked for.
        HeldCase{"LargerThanListed", Pattern(kArchiveBytes + 1), 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ResumableDownloadTest, CompletePartialFileAsksForItsLastByteOnly) {
    HoldPartial(m_archive);
    ResumableDownload download(NetworkThread::Instance(), Listed());
    ASSERT_TRUE(Run(download).IsSuccess()) << download.Result().GetError();

    EXPECT_EQ(m_cdn.LatestRange("/patch.7z"), "bytes=" + std::to_string(kArchiveBytes - 1) + "-");
    EXPECT_EQ(m_cdn.BytesServed("/patch.7z"), 1U);
}

TEST_F(ResumableDownloadTest, UnlistedSizeWithARefusedRangeStartsOver) {
    HoldPartial(Pattern(kArchiveBytes + 100));  // the server answers 416: the range is past its end
    ResumableDownload download(NetworkThread::Instance(), PlanFor(std::nullopt, 0));
    ASSERT_TRUE(Run(download).IsSuccess()) << download.Result().GetError();

    EXPECT_TRUE(PartialContent() == m_archive);
    EXPECT_EQ(m_cdn.RequestCount("/patch.7z"), 2);
}

TEST_F(ResumableDownloadTest, DigestThatNeverMatchesFailsAndEmptiesTheFile) {
    HoldPartial(m_archive.substr(0, 1000));
    ResumableDownload download(NetworkThread::Instance(),
                               PlanFor(DigestOf("another archive"), m_archive.size()));

    const Outcome<> result = Run(download);
    ASSERT_FALSE(result.IsSuccess());
    EXPECT_THAT(result.GetError(), HasSubstr("SHA-256 mismatch"));
    EXPECT_TRUE(download.DigestFailed());
    EXPECT_EQ(m_cdn.RequestCount("/patch.7z"), 2) << "resumed once, then started over once";
    EXPECT_FALSE(std::filesystem::exists(PartialPath()));
}

TEST_F(ResumableDownloadTest, SizeCapHoldsForTheWholeFileOfAResumedDownload) {
    HoldPartial(m_archive.substr(0, kArchiveBytes / 2));
    ResumableDownload::Plan plan = Listed();
    plan.limits.maxBytes = kArchiveBytes - 1;  // the rest alone is within it, the file is not
    ResumableDownload download(NetworkThread::Instance(), plan);

    const Outcome<> result = Run(download);
    ASSERT_FALSE(result.IsSuccess());
    EXPECT_THAT(result.GetError(), HasSubstr("limit"));
}

TEST_F(ResumableDownloadTest, FailureWithoutProgressEndsTheDownloadAndKeepsTheBytes) {
    HoldPartial(m_archive.substr(0, 1000));
    m_cdn.InjectFault("/patch.7z", {.status = 503});
    ResumableDownload download(NetworkThread::Instance(), Listed());

    const Outcome<> result = Run(download);
    ASSERT_FALSE(result.IsSuccess());
    EXPECT_THAT(result.GetError(), HasSubstr("503"));
    EXPECT_EQ(m_cdn.RequestCount("/patch.7z"), 1);
    EXPECT_TRUE(PartialContent() == m_archive.substr(0, 1000)) << "an error page never reaches the file";
}

TEST(PartialFileTest, SweepRemovesOnlyPartialFilesNotKept) {
    const keel::test::TempFolder folder;
    const std::string kept = PartialFile::NameFor("kept");
    const std::string stale = PartialFile::NameFor("stale");
    for (const std::string& name : {kept, stale, std::string("patch.7z"), stale + "x"}) {
        std::ofstream(folder.path() / name) << "bytes";
    }
    std::filesystem::create_directory(folder.path() / "sub");
    std::ofstream(folder.path() / "sub" / stale) << "bytes";

    const Outcome<std::uint64_t> swept = PartialFile::SweepExcept(folder.path(), {kept});
    ASSERT_TRUE(swept.IsSuccess()) << swept.GetError();
    EXPECT_EQ(swept.GetValue(), 1U);
    EXPECT_FALSE(std::filesystem::exists(folder.path() / stale));
    for (const std::string& name : {kept, std::string("patch.7z"), stale + "x", "sub/" + stale}) {
        EXPECT_TRUE(std::filesystem::exists(folder.path() / name)) << name;
    }
}

}  // namespace
}  // namespace engine
