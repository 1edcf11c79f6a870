#pragma once

#include "platform/core/Exception.h"

namespace PatchCommon {

// A version record's text that cannot be used: not JSON, not an object, a required key missing, or
// a value of the wrong type or range. The message names the source (file or address) and the field.
class VersionRecordError : public engine::Exception {
public:
    using Exception::Exception;
};

}  // namespace PatchCommon
