/*
 * Percent-encodes a relative name byte by byte, so a UTF-8 character becomes one escape for each
 * of its bytes.
 */
#include "platform/net/UrlPath.h"

namespace engine {

namespace {

// Spelled out rather than std::isalnum, whose answer for bytes above 127 depends on the locale.
bool IsUnreserved(unsigned char character) {
    return (character >= 'A' && character <= 'Z') || (character >= 'a' && character <= 'z') ||
           (character >= '0' && character <= '9') || character == '-' || character == '.' ||
           character == '_' || character == '~';
}

}  // namespace

// "a b%/c" becomes "a%20b%25/c". A name that is already escaped is escaped again, so call this
// once per name.
std::string UrlPath::Escape(std::string_view name) {
    static constexpr char kHexDigits[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(name.size());
    for (const char byte : name) {
        // Where char is signed, a byte above 127 would be negative and its shift would index
        // outside kHexDigits.
        const auto character = static_cast<unsigned char>(byte);
        if (character == '/' || IsUnreserved(character)) {
            escaped += byte;
        } else {
            escaped += '%';
            escaped += kHexDigits[character >> 4];
            escaped += kHexDigits[character & 0x0F];
        }
    }
    return escaped;
}

}  // namespace engine
