/*
 * Parses "--NAME VALUE" pairs into a map from flag to its values, then answers typed questions
 * about them. The constructor checks only which flags appear and how often; whether a flag is
 * required and what its value must look like is checked when a getter asks for it. The getters
 * build on each other: RequiredPath and Version go through Required, which goes through Optional,
 * while Configuration reads its repeatable flags through All.
 */
#include "apps/publish/CommandLine.h"

#include <charconv>

#include "apps/publish/UsageError.h"
#include "apps/publish/Utf8Text.h"

namespace keel::publish {

namespace {

constexpr const char* kCdn = "--cdn";
constexpr const char* kServer = "--server";

// The whole text must be consumed: "12x" stops early and is refused, as are a leading '+' or
// space, which from_chars does not skip. A number outside the 32-bit range comes back as an error,
// not a wrapped value.
int32_t ParseWhole(const std::string& flag, const std::string& text) {
    int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        throw UsageError(flag + ": '" + text + "' is not a whole number from -2147483648 to 2147483647");
    }
    return value;
}

}  // namespace

CommandLine::CommandLine(const std::vector<std::string>& arguments, const Flags& flags) {
    // Steps by pairs, so the text after a flag is its value even if it looks like a flag: "--in
    // --out x" gives --in the value "--out" and then fails on "x" as an unknown flag.
    for (size_t i = 0; i < arguments.size(); i += 2) {
        const std::string& flag = arguments[i];
        if (!flags.single.contains(flag) && !flags.repeatable.contains(flag)) {
            throw UsageError("unknown flag '" + flag + "'");
        }
        if (i + 1 >= arguments.size()) {
            throw UsageError(flag + " needs a value");
        }
        // Creates the list on first use and a value is pushed below, so each list in a finished
        // object has at least one value.
        std::vector<std::string>& values = m_values[flag];
        if (!values.empty() && flags.single.contains(flag)) {
            throw UsageError(flag + " is given more than once");
        }
        values.push_back(arguments[i + 1]);
    }
}

std::string CommandLine::Required(const std::string& flag) const {
    const std::optional<std::string> value = Optional(flag);
    if (!value) {
        throw UsageError(flag + " is required");
    }
    return *value;
}

std::optional<std::string> CommandLine::Optional(const std::string& flag) const {
    const auto found = m_values.find(flag);
    if (found == m_values.end()) {
        return std::nullopt;
    }
    // The list is never empty, as the constructor stores a flag only with a value. For a
    // repeatable flag this is the first one given.
    return found->second.front();
}

std::vector<std::string> CommandLine::All(const std::string& flag) const {
    const auto found = m_values.find(flag);
    return found == m_values.end() ? std::vector<std::string>() : found->second;
}

// Required accepts an empty value, so the empty path is refused here.
std::filesystem::path CommandLine::RequiredPath(const std::string& flag) const {
    const std::string path = Required(flag);
    if (path.empty()) {
        throw UsageError(flag + " needs a folder, not an empty text");
    }
    return path;
}

std::pair<std::string, std::string> CommandLine::SplitNamed(const std::string& flag, const std::string& text,
                                                            const std::string& shape) {
    // "A=B=C" gives "A" and "B=C"; "=B" and "A=" are refused.
    const size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0 || equals + 1 == text.size()) {
        throw UsageError(flag + ": expected " + shape + ", got '" + text + "'");
    }
    return {text.substr(0, equals), text.substr(equals + 1)};
}

int32_t CommandLine::Version(const std::string& flag, int32_t minimum) const {
    const int32_t version = ParseWhole(flag, Required(flag));
    if (version < minimum) {
        throw UsageError(flag + ": the version must be at least " + std::to_string(minimum));
    }
    return version;
}

// The caller must have listed --cdn among its flags, or the constructor refuses it and this always
// throws. Servers may be absent, leaving their list empty.
PatchCommon::VersionConfig CommandLine::Configuration() const {
    PatchCommon::VersionConfig config;
    for (const std::string& url : All(kCdn)) {
        config.cdns.push_back(ParseCdn(url));
    }
    if (config.cdns.empty()) {
        throw UsageError(std::string(kCdn) + " URL is required at least once");
    }
    for (const std::string& server : All(kServer)) {
        config.servers.push_back(ParseServer(server));
    }
    return config;
}

PatchCommon::CDN CommandLine::ParseCdn(const std::string& url) {
    if (url.empty() || !Utf8Text::IsValid(url)) {
        throw UsageError(std::string(kCdn) + ": expected a base address, got '" + url + "'");
    }
    return {"", url, ""};
}

PatchCommon::Server CommandLine::ParseServer(const std::string& text) {
    // The first '=' ends the name and the last ':' starts the port, so "Main=a:b:9000" gives name
    // "Main", host "a:b" and port 9000. A colon before the '=' must be refused, as the host's
    // length below would wrap around; a colon right after it means an empty host.
    const size_t equals = text.find('=');
    const size_t colon = text.rfind(':');
    if (!Utf8Text::IsValid(text) || equals == std::string::npos || colon == std::string::npos ||
        colon < equals || colon == equals + 1) {
        throw UsageError(std::string(kServer) + ": expected NAME=HOST:PORT, got '" + text + "'");
    }
    const int32_t port =
        ParseWhole(std::string(kServer) + " " + text.substr(0, equals), text.substr(colon + 1));
    if (port < 1 || port > 65535) {
        throw UsageError(std::string(kServer) + ": the port of '" + text + "' must be from 1 to 65535");
    }
    return {text.substr(equals + 1, colon - equals - 1), port, text.substr(0, equals)};
}

}  // namespace keel::publish
