#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/Sha256Digest.h"
#include "records/VersionRecordError.h"

namespace PatchCommon {

// Reads the version records from their JSON form. Every failure is a VersionRecordError whose message
// names the source and the field, e.g. "versionconfig.json: cdns[1].patchUrl: expected a string, got
// 7". Whole numbers must be JSON integers within the field's range (no fractions, no booleans);
// keys the record does not know are ignored.
class RecordReader {
public:
    // The record `Record` (Record::FromJson) from its text: UTF-8, one leading byte-order mark skipped.
    template <class Record>
    static Record Read(std::string_view text, const std::string& source) {
        const nlohmann::ordered_json document = Parse(text, source);
        return Record::FromJson(RecordReader(document, source, ""));
    }

    // The value of `key`, which must be present.
    template <class T>
    T Required(std::string_view key) const {
        T result{};
        Convert(Find(key, true), Where(key), result);
        return result;
    }

    // The value of `key`, or `fallback` when the key is absent.
    template <class T>
    T Optional(std::string_view key, T fallback) const {
        const nlohmann::ordered_json* value = Find(key, false);
        if (value != nullptr) {
            Convert(value, Where(key), fallback);
        }
        return fallback;
    }

    // The SHA-256 written as 64 hex digits under `key`, or absent when the key is.
    std::optional<engine::Sha256Digest::Value> OptionalSha256(std::string_view key) const;

private:
    // A reader of one JSON object; `value` must outlive it.
    RecordReader(const nlohmann::ordered_json& value, std::string source, std::string path);

    static nlohmann::ordered_json Parse(std::string_view text, const std::string& source);

    const nlohmann::ordered_json* Find(std::string_view key, bool required) const;
    std::string Where(std::string_view key) const;
    [[noreturn]] void Fail(const std::string& path, const std::string& problem) const;

    void Convert(const nlohmann::ordered_json* value, const std::string& path, int32_t& result) const;
    void Convert(const nlohmann::ordered_json* value, const std::string& path, int64_t& result) const;
    void Convert(const nlohmann::ordered_json* value, const std::string& path, std::string& result) const;

    template <class Record>
    void Convert(const nlohmann::ordered_json* value, const std::string& path,
                 std::vector<Record>& result) const {
        if (!value->is_array()) {
            Fail(path, "expected an array, got " + Describe(*value));
        }
        result.clear();
        for (size_t i = 0; i < value->size(); ++i) {
            result.push_back(
                Record::FromJson(RecordReader((*value)[i], m_source, path + "[" + std::to_string(i) + "]")));
        }
    }

    static std::string Describe(const nlohmann::ordered_json& value);

    const nlohmann::ordered_json& m_value;
    std::string m_source;
    std::string m_path;
};

}  // namespace PatchCommon
