#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/Sha256Digest.h"

namespace PatchCommon {

// Writes the version records in their JSON form: keys in declaration order, indented by two spaces,
// one key per line, UTF-8 without a byte-order mark.
class RecordWriter {
public:
    template <class Record>
    static nlohmann::ordered_json List(const std::vector<Record>& records) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const Record& record : records) {
            list.push_back(record.ToJson());
        }
        return list;
    }

    // Adds `digest` under `key` as 64 lower-case hex digits; nothing when it is absent, so a record
    // without a digest is written as before digests existed.
    static void AddSha256(nlohmann::ordered_json& object, const char* key,
                          const std::optional<engine::Sha256Digest::Value>& digest) {
        if (digest) {
            object[key] = engine::Sha256Digest::ToHex(*digest);
        }
    }

    // Throws nlohmann's type_error for a string that is not UTF-8.
    static std::string Text(const nlohmann::ordered_json& document) { return document.dump(2) + "\n"; }
};

}  // namespace PatchCommon
