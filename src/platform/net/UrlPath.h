#pragma once

#include <string>
#include <string_view>

namespace engine {

// Relative file names as the path part of an address: every byte of a segment other than an RFC 3986
// unreserved character is percent-encoded (a blank, '%', '#', '?', '+', any UTF-8), the slashes
// between the segments stay. So a name reaches the server as that name, whatever it holds.
class UrlPath {
public:
    static std::string Escape(std::string_view name);
};

}  // namespace engine
