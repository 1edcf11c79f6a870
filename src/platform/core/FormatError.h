#pragma once

#include "platform/core/Exception.h"

namespace engine {

// Raised by the text readers when a text does not have the form they read.
class FormatError : public Exception {
public:
    using Exception::Exception;
};

}  // namespace engine
