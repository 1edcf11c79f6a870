/*
 * Checks known settings against a table that pairs each key with a predicate and the wording of
 * its requirement. Validate walks the table in order, skips absent keys and returns a failure for
 * the first value whose predicate says no. The predicates test the JSON type before reading a
 * value, so a wrong type is a failed rule and not a JSON exception.
 */
#include "platform/host/PackageSettings.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

namespace {

using nlohmann::json;

constexpr size_t kUnlockSequenceLength = 8;
constexpr int kScreenQuadrants = 4;
constexpr int kLayerCount = 32;
constexpr size_t kAppIdDigits = 32;

bool IsString(const json& value) { return value.is_string(); }

bool IsBoolean(const json& value) { return value.is_boolean(); }

// `highest` is not negative.
bool IsIntegerBetween(const json& value, std::int64_t lowest, std::int64_t highest) {
    // Fractional numbers are refused even when whole in value: 2.0 is not an integer here.
    if (!value.is_number_integer()) {
        return false;
    }
    // Compared as unsigned first, since converting a value above the signed range would wrap:
    // 18446744073709551615 would become -1. A negative highest would turn into a huge limit in
    // this cast.
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(highest)) {
        return false;
    }
    const std::int64_t number = value.get<std::int64_t>();
    return number >= lowest && number <= highest;
}

bool IsAppId(const json& value) {
    if (!value.is_string()) {
        return false;
    }
    const std::string& text = value.get_ref<const std::string&>();
    return text.size() == kAppIdDigits && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

bool IsObjectName(const json& value) { return value.is_string() && !value.get_ref<const std::string&>().empty(); }

bool IsUnlockSequence(const json& value) {
    return value.is_array() && value.size() == kUnlockSequenceLength &&
           std::all_of(value.begin(), value.end(),
                       [](const json& quadrant) { return IsIntegerBetween(quadrant, 1, kScreenQuadrants); });
}

bool IsListOfNames(const json& value) {
    return value.is_array() && std::all_of(value.begin(), value.end(), IsString);
}

bool IsLayerTable(const json& value) {
    // Iterating an object visits its values, so only the indices are checked; an empty table
    // passes, and two names may share an index.
    return value.is_object() && std::all_of(value.begin(), value.end(), [](const json& index) {
               return IsIntegerBetween(index, 0, kLayerCount - 1);
           });
}

struct Rule {
    std::string_view key;
    bool (*holds)(const json&);
    std::string_view requirement;
};

// The texts complete "must be ..." in the failure message and repeat the limits in words, so
// change them together with the constants above.
constexpr std::array<Rule, 8> kRules{{
    {"analyticsAppId", IsAppId, "32 lowercase hex digits"},
    {"analyticsEndpoint", IsString, "a string (the receiver's address, or empty)"},
    {"ntpServer", IsString, "a string (HOST[:PORT], or empty)"},
    {"logViewerUnlockSequence", IsUnlockSequence, "an array of eight screen quadrants, each a whole number 1 to 4"},
    {"aotMetadataAssemblies", IsListOfNames, "an array of assembly file names (strings)"},
    {"platformReceiverObject", IsObjectName, "a non-empty scene object name"},
    {"layers", IsLayerTable, "an object of layer names and whole numbers 0 to 31"},
    {"requireSignedRecords", IsBoolean, "true or false"},
}};

}  // namespace

Outcome<> PackageSettings::Validate(const json& settings) {
    for (const Rule& rule : kRules) {
        const auto found = settings.find(std::string(rule.key));
        // A key that is present with a null value is not absent: it goes to the predicate and
        // fails.
        if (found != settings.end() && !rule.holds(*found)) {
            return Failure{"setting \"" + std::string(rule.key) + "\" must be " + std::string(rule.requirement)};
        }
    }
    return Success();
}

}  // namespace engine
