/*
 * Records a readable stack trace when an Exception is constructed and turns exceptions into text
 * for display. CaptureStackTrace takes the raw frames, parses and demangles them, drops the
 * leading ones up to and including this class's own, and joins the others line by line. The
 * finished text is held through a shared pointer to const, so copies of the exception share it.
 * DescribeException puts that trace after the message.
 */
#include "platform/core/Exception.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace engine {

namespace {

// The limit includes the frames dropped later; in deeper stacks the outermost calls are missing.
constexpr int kMaxFrames = 64;
constexpr std::string_view kOwnFramesPrefix = "engine::Exception::";

std::string Demangle(const std::string& symbol) {
    int status = 0;
    // __cxa_demangle allocates its result with malloc, so it must be released with free. Names
    // that are not mangled, such as those of C functions, fail to demangle and are returned as
    // they are.
    std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status), &std::free);
    return status == 0 && name ? std::string(name.get()) : symbol;
}

// backtrace_symbols gives "MODULE(SYMBOL+OFFSET) [ADDRESS]", with SYMBOL empty when the module
// does not export one for the address.
struct Frame {
    std::string function;
    std::string module;
    std::string offset;
};

// "app(_Z3foov+0x1c)" gives function "foo()", module "app" and offset "+0x1c". Text without the
// parentheses is kept whole as the module, so the frame still shows up.
Frame ParseFrame(std::string_view raw) {
    const size_t open = raw.find('(');
    const size_t close = raw.find(')', open == std::string_view::npos ? 0 : open);
    if (open == std::string_view::npos || close == std::string_view::npos) {
        return Frame{"", std::string(raw), ""};
    }
    const std::string_view inside = raw.substr(open + 1, close - open - 1);
    const size_t plus = inside.find('+');
    const std::string symbol(inside.substr(0, plus));
    const std::string offset(plus == std::string_view::npos ? "" : inside.substr(plus));
    return Frame{symbol.empty() ? "" : Demangle(symbol), std::string(raw.substr(0, open)), offset};
}

std::string FormatFrame(const Frame& frame) {
    if (frame.function.empty()) {
        return "  at " + frame.module + frame.offset;
    }
    return "  at " + frame.function + " (" + frame.module + ")";
}

bool IsOwnFrame(const Frame& frame) {
    return frame.function.starts_with(kOwnFramesPrefix);
}

// The capture and this class's constructors say nothing about where the error arose; neither do
// the frames before them, which belong to interceptors of backtrace such as a sanitizer's.
std::vector<Frame>::const_iterator FirstFrameOfCaller(const std::vector<Frame>& frames) {
    const auto own = std::find_if(frames.begin(), frames.end(), IsOwnFrame);
    // With no own frame recognized, for instance because the module exports no symbols, the whole
    // trace is kept rather than guessing where to cut.
    if (own == frames.end()) {
        return frames.begin();
    }
    return std::find_if_not(own, frames.end(), IsOwnFrame);
}

}  // namespace

Exception::Exception(const std::string& message)
    : std::runtime_error(message), m_stackTrace(std::make_shared<const std::string>(CaptureStackTrace())) {}

const std::string& Exception::StackTrace() const noexcept {
    return *m_stackTrace;
}

std::string Exception::CaptureStackTrace() {
    std::array<void*, kMaxFrames> addresses{};
    const int count = backtrace(addresses.data(), kMaxFrames);
    // backtrace_symbols returns a single malloc block holding the pointers and their strings, so
    // only the array is freed. ParseFrame copies what it needs out of it.
    std::unique_ptr<char*, decltype(&std::free)> symbols(backtrace_symbols(addresses.data(), count),
                                                         &std::free);
    if (!symbols) {
        return "  (stack trace unavailable)";
    }
    std::vector<Frame> frames;
    for (int i = 0; i < count; ++i) {
        frames.push_back(ParseFrame(symbols.get()[i]));
    }
    std::string trace;
    for (auto frame = FirstFrameOfCaller(frames); frame != frames.end(); ++frame) {
        if (!trace.empty()) {
            trace.push_back('\n');
        }
        trace += FormatFrame(*frame);
    }
    return trace;
}

std::string DescribeException(const std::exception& error) {
    const auto* own = dynamic_cast<const Exception*>(&error);
    if (own == nullptr || own->StackTrace().empty()) {
        return error.what();
    }
    return std::string(error.what()) + "\n" + own->StackTrace();
}

std::string DescribeException(const std::exception_ptr& error) {
    // Rethrowing a null exception_ptr is undefined, so it is answered before the try block.
    if (!error) {
        return "no exception";
    }
    try {
        // Rethrowing is the way to reach the stored object and its type; the reference catch keeps
        // the dynamic type that the other overload tests.
        std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        return DescribeException(caught);
    } catch (...) {
        return "unknown exception (not derived from std::exception)";
    }
}

}  // namespace engine
