/*
 * Parses JSON text and hands out its fields as checked C++ values. Each reader wraps one object
 * and carries the source name and the path to it, so a failure deep in a list can still say where
 * it happened. A field goes through Find, then the Convert overload for its type, which checks the
 * JSON type before it extracts anything; a mismatch ends in Fail, which throws.
 */
#include "records/RecordReader.h"

#include <limits>

namespace PatchCommon {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr size_t kLongestQuotedValue = 40;

// nlohmann's messages start with "[json.exception.parse_error.101] ", which tells a reader nothing.
std::string WithoutLibraryTag(const std::string& message) {
    if (message.starts_with("[json.exception.")) {
        const size_t end = message.find("] ");
        if (end != std::string::npos) {
            return message.substr(end + 2);
        }
    }
    return message;
}

// The value must already be known to be an integer. Unsigned values are compared as uint64_t,
// because reading one above the int64_t maximum as signed would wrap: 9223372036854775808 would
// turn negative. For int32_t, 2147483648 is refused here.
template <class Whole>
bool FitsIn(const nlohmann::ordered_json& value) {
    if (value.is_number_unsigned()) {
        return value.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<Whole>::max());
    }
    const int64_t number = value.get<int64_t>();
    return number >= std::numeric_limits<Whole>::min() && number <= std::numeric_limits<Whole>::max();
}

template <class Whole>
std::string WholeRange() {
    return "a whole number from " + std::to_string(std::numeric_limits<Whole>::min()) + " to " +
           std::to_string(std::numeric_limits<Whole>::max());
}

}  // namespace

nlohmann::ordered_json RecordReader::Parse(std::string_view text, const std::string& source) {
    if (text.starts_with(kByteOrderMark)) {
        text.remove_prefix(kByteOrderMark.size());
    }
    try {
        return nlohmann::ordered_json::parse(text);
    } catch (const nlohmann::ordered_json::exception& error) {  // a syntax error, or a number beyond a double
        throw VersionRecordError(source + ": not valid JSON: " + WithoutLibraryTag(error.what()));
    }
}

RecordReader::RecordReader(const nlohmann::ordered_json& value, std::string source, std::string path)
    : m_value(value), m_source(std::move(source)), m_path(std::move(path)) {
    // The parameters have been moved from by now, so only the members may be used here.
    if (!m_value.is_object()) {
        Fail(m_path, "expected an object, got " + Describe(m_value));
    }
}

// Returns null only for an absent key that is not required, so Required can pass the result
// straight to Convert. A key set to null counts as present, and Convert then refuses it, even for
// Optional.
const nlohmann::ordered_json* RecordReader::Find(std::string_view key, bool required) const {
    const auto found = m_value.find(key);
    if (found != m_value.end()) {
        return &*found;
    }
    if (required) {
        Fail(Where(key), "required key is missing");
    }
    return nullptr;
}

std::string RecordReader::Where(std::string_view key) const {
    return m_path.empty() ? std::string(key) : m_path + "." + std::string(key);
}

void RecordReader::Fail(const std::string& path, const std::string& problem) const {
    throw VersionRecordError(m_source + ": " + (path.empty() ? "" : path + ": ") + problem);
}

void RecordReader::Convert(const nlohmann::ordered_json* value, const std::string& path,
                           int32_t& result) const {
    if (!value->is_number_integer() || !FitsIn<int32_t>(*value)) {
        Fail(path, "expected " + WholeRange<int32_t>() + ", got " + Describe(*value));
    }
    result = value->get<int32_t>();
}

void RecordReader::Convert(const nlohmann::ordered_json* value, const std::string& path,
                           int64_t& result) const {
    if (!value->is_number_integer() || !FitsIn<int64_t>(*value)) {
        Fail(path, "expected " + WholeRange<int64_t>() + ", got " + Describe(*value));
    }
    result = value->get<int64_t>();
}

void RecordReader::Convert(const nlohmann::ordered_json* value, const std::string& path,
                           std::string& result) const {
    if (!value->is_string()) {
        Fail(path, "expected a string, got " + Describe(*value));
    }
    result = value->get<std::string>();
}

std::string RecordReader::Describe(const nlohmann::ordered_json& value) {
    if (value.is_object()) {
        return "an object";
    }
    if (value.is_array()) {
        return "an array";
    }
    std::string text = value.dump();
    // The cut is in bytes, and text[cut] is the first byte dropped. If a two-byte character fills
    // bytes 39 and 40, the cut moves from 40 back to 39 and the whole character goes.
    if (text.size() > kLongestQuotedValue) {
        size_t cut = kLongestQuotedValue;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
            --cut;  // never split a UTF-8 sequence
        }
        text = text.substr(0, cut) + "...";
    }
    return text;
}

}  // namespace PatchCommon
