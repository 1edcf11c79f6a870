/*
 * Writes a text report when the process dies and manages the reports on the next run. Initialise
 * prepares the folder and copies what the handlers need into g_state; EnableHandler, which must
 * come after it, installs OnFatalSignal and OnTerminate. Both lead to WriteCrashReport, and the
 * crashing flag lets only the first crash write. A report's state is in its file name: .txt.tmp
 * while being written, .txt when finished, .txt.reported once MarkReported has renamed it.
 * NewReports lists the middle group for the caller.
 */
#include "platform/sdk/CrashReporter.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <typeinfo>

#include "platform/core/Exception.h"
#include "platform/core/Log.h"

namespace engine {

namespace {

constexpr const char* kTag = "[CrashReporter] ";
constexpr std::string_view kReportPrefix = "crash-";
constexpr std::string_view kReportSuffix = ".txt";
// A name such as crash-100-7.txt.tmp does not end in .txt, so a search for finished reports passes
// over both unfinished and reported ones.
constexpr std::string_view kUnfinishedSuffix = ".txt.tmp";
constexpr std::string_view kReportedSuffix = ".txt.reported";
constexpr std::string_view kReasonLine = "reason: ";
constexpr int kMaxFrames = 64;
// Must hold the whole report code: the two path buffers in WriteCrashReport alone take over 8 KiB
// where PATH_MAX is 4096.
constexpr std::size_t kAlternateStackBytes = 64 * 1024;

struct FatalSignal {
    int number;
    const char* name;
};
// SIGABRT is included so that a plain call of abort leaves a report too.
constexpr std::array<FatalSignal, 5> kFatalSignals{{
    {SIGSEGV, "SIGSEGV"},
    {SIGABRT, "SIGABRT"},
    {SIGBUS, "SIGBUS"},
    {SIGFPE, "SIGFPE"},
    {SIGILL, "SIGILL"},
}};

// What the handlers read. Plain arrays and lock-free atomics with no destructor, so the state is
// valid from before main until the process ends, static destruction included.
struct HandlerState {
    // Holds up to 127 bytes and the closing zero; CopyCut cuts a longer id.
    std::array<char, 128> appId{};
    std::array<char, PATH_MAX> folder{};
    std::atomic<bool> debugMode{false};
    std::atomic<bool> initialised{false};
    std::atomic<bool> enabled{false};
    // Set by the first crash and never cleared, so a second crash, even one inside the report
    // code, writes no other report.
    std::atomic<bool> crashing{false};
    alignas(16) std::array<std::byte, kAlternateStackBytes> alternateStack{};
};
constinit HandlerState g_state;

// A text built in place, without the heap; what does not fit is cut off.
template <std::size_t Capacity>
class FixedText {
public:
    FixedText& Append(std::string_view text) {
        // One byte is kept for the closing zero. m_Length never exceeds Capacity - 1, so this
        // subtraction cannot wrap.
        const std::size_t room = Capacity - 1 - m_Length;
        const std::size_t count = std::min(room, text.size());
        std::memcpy(m_Text.data() + m_Length, text.data(), count);
        m_Length += count;
        m_Text[m_Length] = '\0';
        return *this;
    }
    // Digits come out lowest first and are then reversed: 26 in base 16 gives 'a', then '1', and
    // is appended as "1a". The do loop makes 0 come out as "0". The buffer suits bases 10 and 16,
    // where a 64-bit value needs at most 20 and 16 digits.
    FixedText& AppendNumber(std::uint64_t value, unsigned base = 10) {
        std::array<char, 24> digits{};
        std::size_t count = 0;
        do {
            digits[count++] = "0123456789abcdef"[value % base];
            value /= base;
        } while (value != 0);
        std::reverse(digits.begin(), digits.begin() + static_cast<std::ptrdiff_t>(count));
        return Append(std::string_view(digits.data(), count));
    }
    const char* CString() const { return m_Text.data(); }
    std::string_view View() const { return std::string_view(m_Text.data(), m_Length); }

private:
    std::array<char, Capacity> m_Text{};
    std::size_t m_Length = 0;
};

// write may take only part of the text, so the rest is offered again. An interrupted call is
// repeated; any other failure ends the attempt quietly, since a crashing process has no one to
// tell.
void WriteAll(int descriptor, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(descriptor, text.data(), text.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

void WriteReportText(int descriptor, std::string_view reason, std::uint64_t now, void* const* frames,
                     int frameCount) {
    FixedText<512> header;
    header.Append("app id: ").Append(g_state.appId.data()).Append("\npid: ");
    header.AppendNumber(static_cast<std::uint64_t>(::getpid())).Append("\ntime: ").AppendNumber(now);
    // The reason must begin a line of its own, because ReasonOf finds it by the start of the line.
    header.Append("\n").Append(kReasonLine);
    WriteAll(descriptor, header.View());
    // Written on its own rather than through the header buffer, which would cut a long exception
    // text.
    WriteAll(descriptor, reason);
    WriteAll(descriptor, "\nbacktrace:\n");
    // Writes straight to the descriptor, unlike backtrace_symbols, which returns memory from the
    // heap.
    backtrace_symbols_fd(frames, frameCount, descriptor);
}

// Async-signal-safe: fixed buffers, open/write/fsync/close/rename, and backtrace, whose library
// EnableHandler has loaded already.
void WriteCrashReport(std::string_view reason) {
    std::array<void*, kMaxFrames> frames{};
    const int frameCount = backtrace(frames.data(), kMaxFrames);
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const auto seconds = static_cast<std::uint64_t>(now.tv_sec);

    // Time and process id make up the name: second 1700000000 in process 4321 gives
    // crash-1700000000-4321.txt.
    FixedText<PATH_MAX + 64> finalPath;
    finalPath.Append(g_state.folder.data()).Append("/").Append(kReportPrefix).AppendNumber(seconds);
    finalPath.Append("-").AppendNumber(static_cast<std::uint64_t>(::getpid())).Append(kReportSuffix);
    FixedText<PATH_MAX + 64> temporaryPath;
    temporaryPath.Append(finalPath.View()).Append(".tmp");

    // O_EXCL refuses to write over an existing file. The text goes under the temporary name and is
    // synced before the rename, so a file ending in .txt is one whose writing had come to its end.
    const int descriptor = ::open(temporaryPath.CString(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor >= 0) {
        WriteReportText(descriptor, reason, seconds, frames.data(), frameCount);
        ::fsync(descriptor);
        ::close(descriptor);
        ::rename(temporaryPath.CString(), finalPath.CString());
    }
    if (g_state.debugMode.load()) {
        WriteAll(STDERR_FILENO, "crash report\n");
        WriteReportText(STDERR_FILENO, reason, seconds, frames.data(), frameCount);
    }
}

// Needed before raising the signal again; with the handler still installed, the signal would come
// back to it instead of ending the process.
void RestoreDefaultAction(int signal) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

// Searches the same table that EnableHandler installs from, so each signal handled there has a
// name.
const char* SignalName(int signal) {
    for (const FatalSignal& fatal : kFatalSignals) {
        if (fatal.number == signal) {
            return fatal.name;
        }
    }
    return "unknown";
}

// Builds the reason in a fixed buffer, as the heap may be damaged or locked at this point. A fault
// reads like "signal 11 (SIGSEGV) at address 0x10" on Linux. Whether or not it wrote a report, it
// passes the signal on, so the parent process still sees the real cause of death.
void OnFatalSignal(int signal, siginfo_t* info, void*) {
    if (!g_state.crashing.exchange(true)) {
        FixedText<128> reason;
        reason.Append("signal ").AppendNumber(static_cast<std::uint64_t>(signal));
        reason.Append(" (").Append(SignalName(signal)).Append(")");
        // A positive code comes from the kernel (a fault, with its address); the others from a
        // process, through kill, raise or abort.
        if (info != nullptr && info->si_code > 0) {
            reason.Append(" at address 0x").AppendNumber(reinterpret_cast<std::uintptr_t>(info->si_addr), 16);
        } else if (info != nullptr) {
            reason.Append(" sent by process ").AppendNumber(static_cast<std::uint64_t>(info->si_pid));
        }
        WriteCrashReport(reason.View());
    }
    // Blocked until this handler returns; then the default action ends the process.
    RestoreDefaultAction(signal);
    ::raise(signal);
}

// __cxa_demangle returns memory from malloc, hence free as the deleter. "St13runtime_error"
// becomes "std::runtime_error"; a name it cannot read is returned as it is.
std::string Demangled(const char* name) {
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> readable(
        abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
    return status == 0 && readable ? std::string(readable.get()) : std::string(name);
}

// A terminate handler can still reach the uncaught exception. The type comes from the C++ runtime,
// and rethrowing is the way to get at what(). A std::runtime_error with the text "disk full" gives
// "uncaught exception std::runtime_error: disk full". Terminate without an exception has no type
// to name and gets a fixed text.
std::string DescribeCurrentException() {
    const std::exception_ptr current = std::current_exception();
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (!current || type == nullptr) {
        return "terminate called without an active exception";
    }
    const std::string typeName = Demangled(type->name());
    try {
        std::rethrow_exception(current);
    } catch (const std::exception& error) {
        return "uncaught exception " + typeName + ": " + error.what();
    } catch (...) {
        return "uncaught exception " + typeName;
    }
}

// Reports here rather than leaving it to the SIGABRT handler, which knows only the signal and not
// the exception. The default action is restored first, so abort ends the process without passing
// through OnFatalSignal.
[[noreturn]] void OnTerminate() {
    if (!g_state.crashing.exchange(true)) {
        WriteCrashReport(DescribeCurrentException());
    }
    RestoreDefaultAction(SIGABRT);
    std::abort();
}

bool HasName(const std::filesystem::path& file, std::string_view suffix) {
    const std::string name = file.filename().string();
    return name.starts_with(kReportPrefix) && name.ends_with(suffix);
}

// Looks only at the folder itself, not below it. A folder that cannot be opened gives an empty
// list, because the iterator then equals the end.
std::vector<std::filesystem::path> FilesIn(const std::filesystem::path& folder, std::string_view suffix) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.is_regular_file(error) && HasName(entry.path(), suffix)) {
            files.push_back(entry.path());
        }
    }
    return files;
}

// Oldest first: by modification time, then by name.
void SortByAge(std::vector<std::filesystem::path>& files) {
    std::error_code error;
    std::vector<std::pair<std::filesystem::file_time_type, std::filesystem::path>> dated;
    for (auto& file : files) {
        // std::move is only a cast here; the path is moved when the pair is built, after
        // last_write_time has read it. A file whose time cannot be read gets the lowest time and
        // sorts as the oldest.
        dated.emplace_back(std::filesystem::last_write_time(file, error), std::move(file));
    }
    std::sort(dated.begin(), dated.end());
    files.clear();
    for (auto& [time, file] : dated) {
        files.push_back(std::move(file));
    }
}

// Initialise calls this before the new folder is handed to the handlers. Temporary files left by
// an interrupted write go first. New and reported files then share one limit, so an old report can
// go even if it was never marked as reported. A file that cannot be removed is left without an
// error.
void PruneReports(const std::filesystem::path& folder) {
    std::error_code error;
    for (const auto& unfinished : FilesIn(folder, kUnfinishedSuffix)) {
        std::filesystem::remove(unfinished, error);
    }
    std::vector<std::filesystem::path> reports = FilesIn(folder, kReportSuffix);
    const std::vector<std::filesystem::path> reported = FilesIn(folder, kReportedSuffix);
    reports.insert(reports.end(), reported.begin(), reported.end());
    SortByAge(reports);
    // The comparison guards the unsigned subtraction: three reports over the limit give 3, and
    // fewer than the limit give 0 instead of a huge number.
    const std::size_t excess =
        reports.size() > CrashReporter::kKeptReports ? reports.size() - CrashReporter::kKeptReports : 0;
    for (std::size_t i = 0; i < excess; ++i) {
        std::filesystem::remove(reports[i], error);
    }
}

// Returns the rest of the first matching line, so a reason of several lines is shortened to its
// first. An unreadable file, or one without such a line, gives an empty text.
std::string ReasonOf(const std::filesystem::path& report) {
    std::ifstream input(report);
    std::string line;
    while (std::getline(input, line)) {
        if (line.starts_with(kReasonLine)) {
            return line.substr(kReasonLine.size());
        }
    }
    return {};
}

// Cuts by bytes and always ends the text with a zero, which the handlers rely on when they read
// the arrays as C strings.
template <std::size_t Size>
void CopyCut(std::array<char, Size>& target, std::string_view text) {
    const std::size_t count = std::min(text.size(), Size - 1);
    std::memcpy(target.data(), text.data(), count);
    target[count] = '\0';
}

}  // namespace

// The methods work on g_state rather than on members, so the handlers never need this object.
CrashReporter& CrashReporter::Instance() {
    static CrashReporter instance;
    return instance;
}

std::filesystem::path CrashReporter::ReportFolder(const std::filesystem::path& writableFolder) {
    return writableFolder / "crash";
}

std::vector<CrashReporter::Report> CrashReporter::NewReports(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files = FilesIn(folder, kReportSuffix);
    SortByAge(files);
    std::vector<Report> reports;
    for (auto& file : files) {
        // Read before the path is moved into the report on the next line.
        std::string reason = ReasonOf(file);
        reports.push_back(Report{std::move(file), std::move(reason)});
    }
    return reports;
}

// Adding .reported takes the file out of what NewReports finds, while PruneReports still counts
// it. A file that is already gone needs no mark, so that case gives no warning.
void CrashReporter::MarkReported(const Report& report) {
    std::error_code error;
    std::filesystem::rename(report.file, report.file.string() + ".reported", error);
    if (error && error != std::errc::no_such_file_or_directory) {
        Log::Warning(kTag + std::string("cannot mark ") + report.file.filename().string() +
                     " as reported: " + error.message());
    }
}

void CrashReporter::SetDebugMode(bool on) {
    g_state.debugMode.store(on);
}

bool CrashReporter::IsDebugMode() const {
    return g_state.debugMode.load();
}

void CrashReporter::Initialise(std::string_view appId, const std::filesystem::path& writableFolder) {
    // Made absolute because the working directory may have changed by the time of a crash. Where
    // PATH_MAX is 4096, the longest folder path accepted below is 4031 bytes.
    const std::filesystem::path folder = std::filesystem::absolute(ReportFolder(writableFolder));
    // The report's name and suffixes follow the folder in the same buffer.
    if (folder.native().size() + 64 >= g_state.folder.size()) {
        throw Exception("crash reporter: the crash folder's path is too long: " + folder.string());
    }
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        throw Exception("crash reporter: cannot make the crash folder " + folder.string() + ": " +
                        error.message());
    }
    PruneReports(folder);
    CopyCut(g_state.appId, appId);
    CopyCut(g_state.folder, folder.native());
    // Set last, so EnableHandler can only go ahead once the folder exists and both texts are in
    // place.
    g_state.initialised.store(true);
    if (IsDebugMode()) {
        Log::Info(kTag + std::string("crash reports go to ") + folder.string());
    }
}

void CrashReporter::EnableHandler() {
    // Without a folder in g_state, the report's path would start at the root of the file system.
    if (!g_state.initialised.load()) {
        throw std::logic_error("CrashReporter: EnableHandler before Initialise");
    }
    // The exchange makes a second call return here, so the handlers are installed once.
    if (g_state.enabled.exchange(true)) {
        return;
    }
    // The first backtrace loads the unwinder, which allocates; the handler must find it loaded.
    std::array<void*, 2> warmUp{};
    backtrace(warmUp.data(), static_cast<int>(warmUp.size()));

    stack_t alternate{};
    // After a stack overflow the normal stack has no room left to run a handler. The alternate one
    // is registered for the calling thread and takes effect through SA_ONSTACK below.
    alternate.ss_sp = g_state.alternateStack.data();
    alternate.ss_size = g_state.alternateStack.size();
    sigaltstack(&alternate, nullptr);

    struct sigaction action {};
    action.sa_sigaction = &OnFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    // Adds no further signals to block; the one being handled is blocked anyway while its handler
    // runs.
    sigemptyset(&action.sa_mask);
    for (const FatalSignal& fatal : kFatalSignals) {
        sigaction(fatal.number, &action, nullptr);
    }
    std::set_terminate(&OnTerminate);
}

bool CrashReporter::IsHandlerEnabled() const {
    return g_state.enabled.load();
}

}  // namespace engine
