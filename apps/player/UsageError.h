#pragma once

#include "platform/core/Exception.h"

namespace keel::player {

// A bad command line: the message is one line for standard error.
class UsageError : public engine::Exception {
public:
    using engine::Exception::Exception;
};

}  // namespace keel::player
