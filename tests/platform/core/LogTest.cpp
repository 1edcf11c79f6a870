/*
 * Checks engine::Log together with its sinks and the stack traces of engine::Exception. Log hands
 * a line to the sinks added to it, and the tests read it back from a capturing sink that the
 * fixture attaches, from a second sink, or from a file. They look at the text, the type, the order
 * and the number of entries.
 */
#include "platform/core/Log.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/CaptureLogSink.h"
#include "platform/core/Exception.h"
#include "platform/core/FileLogSink.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "support/TestFiles.h"

namespace engine {
namespace {

using keel::test::ReadFile;

class LogTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so each starts with its own capture, already
    // added to Log.
    const keel::test::LogCapture m_Capture;
};

TEST_F(LogTest, SinksReceiveLinesUnchangedAndInOneOrderFromManyThreads) {
    // Outer spaces, a tab, braces and non-ASCII text would reveal trimming, formatting or
    // re-encoding on the way.
    const std::string odd = "  [UpdateManager] 开始更新\t{0}  ";
    Log::Info(odd);
    Log::Warning("w");
    Log::Error("e");
    const auto first = m_Capture.log().Entries();
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[0].line, odd);
    EXPECT_EQ(first[0].type, LogType::Info);
    EXPECT_EQ(first[1].type, LogType::Warning);
    EXPECT_EQ(first[2].type, LogType::Error);

    // Emptied before the second sink joins, so that both hold the same 2,000 lines and can be
    // compared by index.
    m_Capture.log().Clear();
    auto second = std::make_shared<CaptureLogSink>();
    Log::AddSink(second);
    constexpr int kThreads = 4;
    constexpr int kLines = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) {
                Log::Info(std::to_string(t) + ":" + std::to_string(i));
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }

    const auto entries = m_Capture.log().Entries();
    ASSERT_EQ(entries.size(), static_cast<size_t>(kThreads * kLines));
    std::vector<int> nextOfThread(kThreads, 0);
    const auto other = second->Entries();
    ASSERT_EQ(other.size(), entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].line, other[i].line) << "both sinks see one order";
        const size_t colon = entries[i].line.find(':');
        const int thread = std::stoi(entries[i].line.substr(0, colon));
        EXPECT_EQ(std::stoi(entries[i].line.substr(colon + 1)), nextOfThread[thread]++);
    }
}

TEST_F(LogTest, RemovedSinkHearsNothingAndAddingTwiceDeliversOnce) {
    // The fixture has added this sink already, so this is the second time; one RemoveSink must
    // still be enough.
    Log::AddSink(m_Capture.sink());
    Log::Info("one");
    Log::RemoveSink(m_Capture.sink());
    Log::Info("two");
    ASSERT_EQ(m_Capture.log().Entries().size(), 1u);
    EXPECT_FALSE(m_Capture.log().Contains("two"));
}

TEST_F(LogTest, FileSinkAppendsDecoratedLinesAcrossReopen) {
    keel::test::TempFolder folder;
    const auto path = folder.path() / "player.log";
    {
        auto sink = std::make_shared<FileLogSink>(path);
        Log::AddSink(sink);
        Log::Info("first");
        Log::RemoveSink(sink);
    }
    {
        // A new sink on the same path must append; if it emptied the file, the first line would be
        // missing from the match below.
        auto sink = std::make_shared<FileLogSink>(path);
        Log::AddSink(sink);
        Log::Warning("second");
        Log::RemoveSink(sink);
    }
    const std::regex expected(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z I first\n)"
                              R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z W second\n)");
    EXPECT_TRUE(std::regex_match(ReadFile(path), expected)) << ReadFile(path);
}

// Makes an engine::Exception while the log calls it, so the trace must pass through Log::Write.
class TracingSink final : public LogSink {
public:
    void Write(LogType, std::string_view) override { trace = Exception("made in a sink").StackTrace(); }
    std::string trace;
};

TEST_F(LogTest, StackTracesStartWhereTheExceptionIsMadeAndAreDemangled) {
    auto sink = std::make_shared<TracingSink>();
    Log::AddSink(sink);
    Log::Info("x");
    // The readable signature shows that names are demangled. The search text ends after <char, so
    // how the remaining template arguments are printed does not matter.
    EXPECT_NE(sink->trace.find("\n  at engine::Log::Write(engine::LogType, std::basic_string_view<char"),
              std::string::npos)
        << sink->trace;
    EXPECT_EQ(sink->trace.find("engine::Exception::"), std::string::npos)
        << "the capture's own frames are left out";
}

TEST_F(LogTest, ExceptionEntriesCarryTheStackTraceOfOurOwnErrors) {
    keel::test::TempFolder folder;
    const auto badPath = folder.path() / "missing" / "player.log";
    try {
        FileLogSink sink(badPath);
        FAIL() << "opening a log file in a missing folder must throw";
    } catch (const Exception& error) {
        EXPECT_NE(std::string(error.what()).find(badPath.string()), std::string::npos);
        ASSERT_FALSE(error.StackTrace().empty());
        Log::Exception(error);
        // std::current_exception() is null outside a handler, so this call stays in the catch
        // block. Both overloads must write the same entry: message, newline, trace.
        Log::Exception(std::current_exception());
        const std::string expected = std::string(error.what()) + "\n" + error.StackTrace();
        const auto entries = m_Capture.log().Entries();
        ASSERT_EQ(entries.size(), 2u);
        for (const auto& entry : entries) {
            EXPECT_EQ(entry.type, LogType::Exception);
            EXPECT_EQ(entry.line, expected);
        }
    }

    // A plain std::exception carries no stack trace, so what() is the whole line; a thrown int has
    // no message and gets a fixed text. These two follow the two entries from the catch block.
    Log::Exception(std::runtime_error("plain"));
    Log::Exception(std::make_exception_ptr(42));
    const auto entries = m_Capture.log().Entries();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[2].line, "plain");
    EXPECT_EQ(entries[3].line, "unknown exception (not derived from std::exception)");
    EXPECT_EQ(m_Capture.log().Count(LogType::Exception), 4u);
}

}  // namespace
}  // namespace engine
