#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "records/VersionConfig.h"

namespace keel::publish {

// The flags of one subcommand, each "--NAME VALUE". Every failure is a UsageError naming the flag.
class CommandLine {
public:
    struct Flags {
        std::set<std::string> single;      // at most once
        std::set<std::string> repeatable;  // any number of times, kept in order
    };

    // Throws for an unknown flag, a flag without a value, or a single flag given twice.
    CommandLine(const std::vector<std::string>& arguments, const Flags& flags);

    std::string Required(const std::string& flag) const;
    std::optional<std::string> Optional(const std::string& flag) const;
    std::vector<std::string> All(const std::string& flag) const;
    std::filesystem::path RequiredPath(const std::string& flag) const;

    // The two parts of a flag's "NAME=VALUE" text, split at the first '='; both must be non-empty.
    // `shape` shows the expected form in the UsageError ("NAME=LIBRARY").
    static std::pair<std::string, std::string> SplitNamed(const std::string& flag, const std::string& text,
                                                          const std::string& shape);

    // A required resource version: a decimal 32-bit number of at least `minimum`.
    int32_t Version(const std::string& flag, int32_t minimum) const;

    // The record part that comes from flags: the CDNs of "--cdn URL" (at least one; an installed
    // configuration without a CDN cannot look for updates) and the servers of
    // "--server NAME=HOST:PORT", both in the order given.
    PatchCommon::VersionConfig Configuration() const;

private:
    static PatchCommon::CDN ParseCdn(const std::string& url);
    static PatchCommon::Server ParseServer(const std::string& text);

    std::map<std::string, std::vector<std::string>> m_values;
};

}  // namespace keel::publish
