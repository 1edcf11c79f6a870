#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace engine {

// UTF-8 checks for texts that come from files, patches and the network. Stateless; any thread.
class Utf8 {
public:
    // `bytes` with every maximal ill-formed subsequence replaced by one U+FFFD, the substitution
    // the Unicode standard recommends and the usual UTF-8 decoders perform. Well-formed text comes
    // back unchanged.
    static std::string Repair(std::string_view bytes);

    // The number of code points of well-formed `text`: the bytes that are not continuation bytes.
    static size_t CodePointCount(std::string_view text);

    // Appends the UTF-8 form of a code point (a surrogate or one beyond U+10FFFF as U+FFFD).
    static void Append(std::string& out, char32_t codePoint);
};

}  // namespace engine
