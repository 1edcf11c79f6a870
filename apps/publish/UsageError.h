#pragma once

#include <stdexcept>

namespace keel::publish {

// A bad command line: the message is one line for standard error, followed there by the usage.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace keel::publish
