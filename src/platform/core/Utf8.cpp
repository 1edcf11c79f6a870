/*
 * Checks and produces UTF-8 byte by byte, with no state between calls. Repair walks its input in
 * steps given by SequenceAt, copying each well-formed sequence and putting one U+FFFD in place of
 * each ill-formed one. CodePointCount does no checking of its own, so bytes of unknown origin go
 * through Repair first. Append works the other way, from a number to bytes.
 */
#include "platform/core/Utf8.h"

#include <cstdint>

namespace engine {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

struct Sequence {
    size_t length;
    bool wellFormed;
};

// The sequence that starts at `at`: its length when well-formed, else the length of its maximal
// ill-formed prefix (at least one byte). The ranges of the second byte exclude overlong forms,
// surrogates and code points beyond U+10FFFF.
Sequence SequenceAt(std::string_view bytes, size_t at) {
    const auto lead = static_cast<uint8_t>(bytes[at]);
    if (lead < 0x80) {
        return {1, true};
    }
    size_t trailing = 0;
    // These bounds hold for the second byte only. E0 80 80, an overlong form, fails at once
    // because 80 is below A0; each 80 is then rejected as a lead byte, so Repair writes three
    // U+FFFD.
    uint8_t low = 0x80;
    uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        trailing = 1;
    } else if (lead == 0xE0) {
        trailing = 2;
        low = 0xA0;
    } else if (lead == 0xED) {
        trailing = 2;
        high = 0x9F;
    } else if (lead >= 0xE1 && lead <= 0xEF) {
        trailing = 2;
    } else if (lead == 0xF0) {
        trailing = 3;
        low = 0x90;
    } else if (lead == 0xF4) {
        trailing = 3;
        high = 0x8F;
    } else if (lead >= 0xF1 && lead <= 0xF3) {
        trailing = 3;
    } else {
        return {1, false};
    }
    size_t length = 1;
    for (size_t i = 0; i < trailing; ++i, ++length) {
        // Text that ends inside a sequence: a final E2 82 gives length 2 and becomes a single
        // U+FFFD.
        if (at + length >= bytes.size()) {
            return {length, false};
        }
        const auto next = static_cast<uint8_t>(bytes[at + length]);
        // The offending byte is left out of the length, so it is examined again as a possible
        // lead: E2 41 becomes U+FFFD followed by "A".
        if (next < low || next > high) {
            return {length, false};
        }
        low = 0x80;
        high = 0xBF;
    }
    return {length, true};
}

}  // namespace

std::string Utf8::Repair(std::string_view bytes) {
    std::string repaired;
    repaired.reserve(bytes.size());
    for (size_t at = 0; at < bytes.size();) {
        const Sequence sequence = SequenceAt(bytes, at);
        repaired.append(sequence.wellFormed ? bytes.substr(at, sequence.length) : kReplacement);
        // The length is at least 1 even for ill-formed input, so the loop ends.
        at += sequence.length;
    }
    return repaired;
}

size_t Utf8::CodePointCount(std::string_view text) {
    size_t count = 0;
    for (const char byte : text) {
        if ((static_cast<uint8_t>(byte) & 0xC0) != 0x80) {
            ++count;
        }
    }
    return count;
}

void Utf8::Append(std::string& out, char32_t codePoint) {
    if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        out += kReplacement;
    } else if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        // U+20AC becomes E2 82 AC: the top 4 bits are 2, the middle 6 are 02 and the low 6 are 2C.
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

}  // namespace engine
