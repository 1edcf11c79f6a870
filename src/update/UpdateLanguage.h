#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// The update screen's string table: every text of the screen by key, from the language file
// "c_language.csv". A patch may place its own copy in the persistent path, so the screen's texts
// change without a new package. Main thread only.
//
// The file: UTF-8, one record per line, the first four lines headers. A record has at least three
// comma-separated fields, key, Chinese text, English text; further fields are ignored. A field in
// double quotes may hold commas, and a doubled double quote stands for one. A record never spans
// lines; keys are unique.
class UpdateLanguage {
public:
    // One record of the language file. Only Ch is shown: the update screen is single-language.
    struct LanCol {
        std::string Id;
        std::string Ch;
        std::string En;
        bool operator==(const LanCol&) const = default;
    };
    using Table = std::map<std::string, LanCol, std::less<>>;

    // Loads the language file, replacing what the table held:
    //  - the patched copy, KSN::MonoTool::GetPersistentPath() + "c_language.csv.bytes", when a file
    //    (not a folder) is there: its lines end at LF, CR or CR LF. A copy that cannot be opened or
    //    read gives the lines read before the failure, possibly none, and no error; the built-in copy
    //    is then not used. An empty persistent path (a platform without one) has no patched copy.
    //  - otherwise the package's built-in resource "c_language.csv": carriage returns are deleted and
    //    the text split at every LF, so a final LF gives an empty last line, which is skipped.
    // Bytes that are not UTF-8 become U+FFFD; a leading byte-order mark is dropped; empty lines are
    // skipped.
    // A record with fewer than three fields or a key seen before is a format error. In the patched
    // copy it is logged as an error and the built-in copy is loaded instead, so a broken patch
    // cannot keep the update screen, and with it the next patch, from coming up. In the built-in
    // copy it throws engine::FormatError (the rows before it stay), as does a built-in copy of fewer
    // than four lines; engine::Exception when neither copy exists or the built-in one cannot be read.
    void Init();
    // Empties the table.
    void UnInit();

    // The Ch text of `key`; empty when the table has no such key.
    std::string get_text(std::string_view key) const;

    const Table& Texts() const { return m_Texts; }

    static bool _isOddDoubleQuota(std::string_view str);
    static int32_t _getDoubleQuotaCount(std::string_view str);

private:
    // Replaces the table with the records of one copy's lines (headers already dropped).
    void AddRecords(const std::vector<std::string>& lines, const std::string& source);
    void AddRecord(std::string_view line, const std::string& source, size_t lineNumber);

    Table m_Texts;
};
