#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Leaves a report file when the process dies of an uncaught exception (std::terminate) or of a
// fatal signal (SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL), then lets it die as it would have: an
// uncaught exception aborts, a signal gets its default action again and is raised anew. A report
// is the text file "crash-TIME-PID.txt" in the crash folder, with the lines "app id: ", "pid: ",
// "time: " (Unix seconds), "reason: " and "backtrace:" followed by one frame per line. It appears
// under its name only once its data is on disk. The signal path makes async-signal-safe calls
// only and runs on an alternate stack, so a stack overflow of the thread that enabled the handler
// is reported too.
//
// Signal handlers belong to the process, so this is one object, reached by Instance(). Set it up
// from the main thread; the handlers may then run on any thread.
class CrashReporter {
public:
    struct Report {
        std::filesystem::path file;
        std::string reason;  // the text after "reason: "
    };

    // Reports kept in the crash folder, the newest ones; older ones go when the reporter starts.
    static constexpr std::size_t kKeptReports = 16;

    static CrashReporter& Instance();

    // WRITABLE/crash
    static std::filesystem::path ReportFolder(const std::filesystem::path& writableFolder);
    // The reports in `folder` not yet marked as reported, oldest first.
    static std::vector<Report> NewReports(const std::filesystem::path& folder);
    // Renames the report to NAME.reported, so NewReports no longer lists it; a report that is gone
    // is skipped.
    static void MarkReported(const Report& report);

    // On: a report is also written to standard error. Off at start-up.
    void SetDebugMode(bool on);
    bool IsDebugMode() const;

    // Remembers the application identifier (up to 127 bytes of it) and makes the crash folder
    // below the writable data folder, keeping only the newest kKeptReports reports there and
    // removing unfinished ones. Calling it again changes both. Throws engine::Exception when the
    // folder cannot be made or its path is too long for the signal path's buffers.
    void Initialise(std::string_view appId, const std::filesystem::path& writableFolder);
    // Installs the handlers; a second call does nothing. Throws std::logic_error before Initialise.
    void EnableHandler();
    bool IsHandlerEnabled() const;

private:
    CrashReporter() = default;
};

}  // namespace engine
