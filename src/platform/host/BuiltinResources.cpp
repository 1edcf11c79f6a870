/*
 * Finds a text resource by name in one folder and returns its bytes. Load vets the name with
 * StaysInside, then tries the suffixes in order and hands the first regular file to ReadWhole. A
 * name with no match gives an empty optional, while a file that will not open throws.
 */
#include "platform/host/BuiltinResources.h"

#include <array>
#include <fstream>
#include <iterator>

#include "platform/core/Exception.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 3> kSuffixes{"", ".txt", ".bytes"};

bool StaysInside(std::string_view name) {
    if (name.empty() || name.find('\0') != std::string_view::npos ||
        name.find('\\') != std::string_view::npos) {
        return false;
    }
    const fs::path path(name);
    // Joining a path that has a root could replace the folder instead of extending it.
    if (path.has_root_path()) {
        return false;
    }
    // Whole parts are compared, so a..b passes but a/../b is refused.
    for (const fs::path& part : path) {
        if (part == "..") {
            return false;
        }
    }
    return true;
}

std::string ReadWhole(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw Exception("cannot read built-in resource " + file.string());
    }
    return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

BuiltinResources::BuiltinResources(fs::path folder) : m_folder(std::move(folder)) {}

std::optional<std::string> BuiltinResources::Load(std::string_view name) const {
    if (!StaysInside(name)) {
        return std::nullopt;
    }
    for (const std::string_view suffix : kSuffixes) {
        const fs::path candidate = m_folder / (std::string(name) + std::string(suffix));
        // With an error code, a failed lookup moves on to the next suffix instead of throwing.
        std::error_code error;
        if (fs::is_regular_file(candidate, error)) {
            return ReadWhole(candidate);
        }
    }
    return std::nullopt;
}

}  // namespace engine
