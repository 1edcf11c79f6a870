#pragma once

#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

namespace engine {

// Base of keel's own errors. Captures the stack trace of the place where it is made, so error
// dialogs and the log can show it. Copying is cheap and does not throw (the trace is shared).
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message);

    // One frame per line, innermost first, "  at FUNCTION (MODULE)" or "  at MODULE+OFFSET" where
    // the module exports no symbol for the address; no trailing newline.
    const std::string& StackTrace() const noexcept;

private:
    static std::string CaptureStackTrace();

    std::shared_ptr<const std::string> m_stackTrace;
};

// what() and, for an engine::Exception, a newline and its stack trace.
std::string DescribeException(const std::exception& error);
// The same for a stored exception; also describes a null pointer and a thrown non-exception.
std::string DescribeException(const std::exception_ptr& error);

}  // namespace engine
