/*
 * Judges an address by its first characters alone; what follows the scheme is not checked.
 */
#include "platform/net/WebAddress.h"

#include <strings.h>

namespace engine {

namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    // The length test comes first because a string_view need not end in a null.
    return text.size() >= prefix.size() && strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

}  // namespace

bool IsWebAddress(std::string_view address) {
    return StartsWithNoCase(address, "http://") || StartsWithNoCase(address, "https://");
}

}  // namespace engine
