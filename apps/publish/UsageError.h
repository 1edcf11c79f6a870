#pragma once

#include "platform/core/Exception.h"

namespace keel::publish {

// A bad command line: the message is one line for standard error, followed there by the usage.
class UsageError : public engine::Exception {
public:
    using engine::Exception::Exception;
};

}  // namespace keel::publish
