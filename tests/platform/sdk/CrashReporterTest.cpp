/*
 * Crashes forked child processes on purpose and checks from the parent what CrashReporter leaves
 * behind. RunChild returns the wait status, pid and standard error of the child, and the report
 * files are read from a temporary folder both processes use. Handlers are installed only in the
 * children, so the test process keeps its own signal handling. The last test needs no crash: it
 * writes report files by hand to check pruning and marking.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/sdk/CrashReporter.h"
#include "support/TempFolder.h"

namespace engine {
namespace {

using keel::test::TempFolder;

constexpr const char* kAppId = "crash-app-0042";

// `status` is the raw value from waitpid, to be read with WIFSIGNALED and WTERMSIG. `pid` ties a
// report to the child that wrote it.
struct ChildEnd {
    int status = 0;
    pid_t pid = 0;
    std::string standardError;
};

// Runs `body` in a forked child whose standard error is captured, and waits for it to end. An
// exception that leaves `body` is uncaught: nothing in the child may catch it before it ends.
ChildEnd RunChild(const std::function<void()>& body) {
    int errors[2];
    if (pipe(errors) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const pid_t child = fork();
    if (child == 0) {
        dup2(errors[1], STDERR_FILENO);
        close(errors[0]);
        close(errors[1]);
        // An exception that reaches the noexcept boundary calls std::terminate. Without it, the
        // exception could unwind into GoogleTest's own handlers, which the child inherited with
        // the stack.
        [&]() noexcept { body(); }();
        // Ends the child without running exit handlers or flushing stdio buffers copied from the
        // parent. It also stops a body that did not crash from carrying on as a second test run;
        // the tests notice it because no signal ended the child.
        _exit(0);
    }
    // The parent must give up its write end, or read() would never see the end of the pipe.
    close(errors[1]);
    ChildEnd end;
    end.pid = child;
    char buffer[4096];
    // Drains the pipe before waiting for the child. In the opposite order, a child that filled the
    // pipe would block in write while the parent blocked in waitpid.
    for (ssize_t count; (count = read(errors[0], buffer, sizeof buffer)) > 0;) {
        end.standardError.append(buffer, static_cast<size_t>(count));
    }
    close(errors[0]);
    waitpid(child, &end.status, 0);
    return end;
}

// Throws if the folder does not exist, and the order of the result is unspecified, so callers use
// the size or a single entry.
std::vector<std::filesystem::path> FolderFiles(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        files.push_back(entry.path());
    }
    return files;
}

std::string Read(const std::filesystem::path& file) {
    std::ifstream input(file);
    std::stringstream text;
    text << input.rdbuf();
    return text.str();
}

void* ReadOnlyPage() {
    void* page = mmap(nullptr, static_cast<size_t>(sysconf(_SC_PAGESIZE)), PROT_READ,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) {
        throw std::runtime_error("mmap failed");
    }
    return page;
}

// Nothing here sets it. Being volatile, it must be read on each call, so the compiler cannot treat
// the recursion as endless.
volatile bool g_stopRecursion = false;

[[gnu::noinline]] int RecurseForever(int depth) {
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    if (g_stopRecursion) {
        return frame[0];
    }
    // Adding `frame[0]` after the call keeps this from becoming a tail call, which would reuse one
    // frame and never fill the stack. With 512 bytes or more per level, an 8 MiB stack is used up
    // within 16384 levels.
    return RecurseForever(depth + 1) + frame[0];
}

// A start depth of 3 puts four frames (3, 2, 1, 0) on the stack when the exception is thrown.
[[noreturn]] void ThrowFromDeepInside(int depth) {
    if (depth == 0) {
        throw std::runtime_error("boom at the bottom");
    }
    ThrowFromDeepInside(depth - 1);
}

struct CrashCase {
    std::string name;
    std::function<void()> crash;
    int signal;
    std::string reason;  // how the reason line begins
};

void PrintTo(const CrashCase& value, std::ostream* out) {
    *out << value.name;
}

// Three kinds of reason appear: the exception text for std::terminate, an address for a real
// fault, and the sending process for abort() and raise(). Addresses and pids vary between runs, so
// the texts stop before them. The numbers are Linux ones, such as 7 for SIGBUS.
const CrashCase kCrashes[] = {
    {"UncaughtException", [] { ThrowFromDeepInside(3); }, SIGABRT,
     "uncaught exception std::runtime_error: boom at the bottom"},
    {"TerminateWithoutException", [] { std::terminate(); }, SIGABRT,
     "terminate called without an active exception"},
    // A write to a read-only page: a real fault, which no sanitizer turns into a report of its own.
    {"ReadOnlyWrite", [] { *static_cast<volatile int*>(ReadOnlyPage()) = 1; }, SIGSEGV,
     "signal 11 (SIGSEGV) at address 0x"},
    // Reported from the alternate stack, since the thread's own stack is used up.
    {"StackOverflow", [] { RecurseForever(0); }, SIGSEGV, "signal 11 (SIGSEGV) at address 0x"},
    {"Abort", [] { std::abort(); }, SIGABRT, "signal 6 (SIGABRT) sent by process "},
    {"BusError", [] { raise(SIGBUS); }, SIGBUS, "signal 7 (SIGBUS) sent by process "},
    {"FloatingPoint", [] { raise(SIGFPE); }, SIGFPE, "signal 8 (SIGFPE) sent by process "},
    {"IllegalInstruction", [] { __builtin_trap(); }, SIGILL, "signal 4 (SIGILL) at address 0x"},
};

class CrashReportTest : public ::testing::TestWithParam<CrashCase> {
protected:
    TempFolder writable;
};

TEST_P(CrashReportTest, LeavesOneReportAndDiesOfTheSameCause) {
    const ChildEnd end = RunChild([&] {
        CrashReporter::Instance().Initialise(kAppId, writable.path());
        CrashReporter::Instance().EnableHandler();
        GetParam().crash();
    });

    // The handler may not swallow the crash or call exit: the child has to die of the original
    // signal, so its parent sees the true cause.
    ASSERT_TRUE(WIFSIGNALED(end.status)) << "status " << end.status;
    EXPECT_EQ(WTERMSIG(end.status), GetParam().signal);
    const std::vector<std::filesystem::path> files =
        FolderFiles(CrashReporter::ReportFolder(writable.path()));
    ASSERT_EQ(files.size(), 1u);
    const std::string name = files[0].filename().string();
    EXPECT_TRUE(name.starts_with("crash-") && name.ends_with("-" + std::to_string(end.pid) + ".txt")) << name;
    const std::string report = Read(files[0]);
    EXPECT_TRUE(
        report.starts_with(std::string("app id: ") + kAppId + "\npid: " + std::to_string(end.pid) + "\n"))
        << report;
    EXPECT_NE(report.find("\nreason: " + GetParam().reason), std::string::npos) << report;
    const size_t backtrace = report.find("\nbacktrace:\n");
    ASSERT_NE(backtrace, std::string::npos) << report;
    // "\nbacktrace:\n" is 12 characters long, so a larger size means that text follows the
    // heading.
    EXPECT_GT(report.size(), backtrace + 12) << "the backtrace has frames";
    EXPECT_TRUE(end.standardError.find("reason: ") == std::string::npos) << "debug mode is off";
    const auto reports = CrashReporter::NewReports(CrashReporter::ReportFolder(writable.path()));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].reason.starts_with(GetParam().reason)) << reports[0].reason;
}

INSTANTIATE_TEST_SUITE_P(Crashes, CrashReportTest, ::testing::ValuesIn(kCrashes),
                         [](const ::testing::TestParamInfo<CrashCase>& info) { return info.param.name; });

TEST(CrashReporterTest, InDebugModeTheReportAlsoGoesToStandardError) {
    TempFolder writable;
    const ChildEnd end = RunChild([&] {
        CrashReporter::Instance().SetDebugMode(true);
        CrashReporter::Instance().Initialise(kAppId, writable.path());
        CrashReporter::Instance().EnableHandler();
        raise(SIGSEGV);
    });

    ASSERT_TRUE(WIFSIGNALED(end.status));
    EXPECT_NE(end.standardError.find("reason: signal 11 (SIGSEGV)"), std::string::npos) << end.standardError;
    EXPECT_EQ(FolderFiles(CrashReporter::ReportFolder(writable.path())).size(), 1u);
}

TEST(CrashReporterTest, ReportsAreToldOnceAndOnlyTheNewestAreKept) {
    TempFolder writable;
    const auto folder = CrashReporter::ReportFolder(writable.path());
    std::filesystem::create_directories(folder);
    // Gives the files distinct times one second apart. Written in quick succession, they could
    // otherwise share a timestamp and leave the oldest undefined.
    const auto start = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    const int written = static_cast<int>(CrashReporter::kKeptReports) + 4;
    for (int i = 0; i < written; ++i) {
        const auto file = folder / ("crash-" + std::to_string(1000 + i) + "-7.txt");
        std::ofstream(file) << "app id: x\nreason: crash " << i << "\n";
        std::filesystem::last_write_time(file, start + std::chrono::seconds(i));
    }
    std::ofstream(folder / "crash-5000-7.txt.tmp") << "unfinished";
    std::ofstream(folder / "unrelated.txt") << "kept";

    CrashReporter::Instance().Initialise(kAppId, writable.path());

    // Initialise does the pruning. Of the kKeptReports + 4 reports, "crash 0" to "crash 3" go, and
    // so does the .tmp file; the extra 1 is unrelated.txt, which must be left alone.
    EXPECT_EQ(FolderFiles(folder).size(), CrashReporter::kKeptReports + 1);
    EXPECT_FALSE(std::filesystem::exists(folder / "crash-5000-7.txt.tmp"));
    const auto reports = CrashReporter::NewReports(folder);
    ASSERT_EQ(reports.size(), CrashReporter::kKeptReports);
    EXPECT_EQ(reports.front().reason, "crash 4") << "the oldest four are gone";
    EXPECT_EQ(reports.back().reason, "crash " + std::to_string(written - 1));

    CrashReporter::MarkReported(reports.front());
    // Marking the same report twice must do no harm: the count below falls by one, not two.
    CrashReporter::MarkReported(reports.front());

    EXPECT_EQ(CrashReporter::NewReports(folder).size(), CrashReporter::kKeptReports - 1);
    EXPECT_TRUE(std::filesystem::exists(reports.front().file.string() + ".reported"));
}

}  // namespace
}  // namespace engine
