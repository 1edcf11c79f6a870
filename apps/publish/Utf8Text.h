#pragma once

#include <string_view>

namespace keel::publish {

// Checks texts that the publisher writes as UTF-8 (entry names, addresses in the configuration).
class Utf8Text {
public:
    // Well-formed UTF-8: no stray or missing continuation bytes, no overlong forms, no surrogates,
    // nothing above U+10FFFF.
    static bool IsValid(std::string_view text);
};

}  // namespace keel::publish
