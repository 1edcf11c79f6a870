#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// The package's built-in text resources, read by name from its resources/ folder. A name may
// name a file in a subfolder but never one outside the folder. Stateless after construction;
// safe to use from any thread.
class BuiltinResources {
public:
    explicit BuiltinResources(std::filesystem::path folder);

    // The bytes of the first regular file of NAME, NAME.txt, NAME.bytes; empty when there is none
    // or when the name is empty, absolute, climbs out of the folder with "..", or holds a backslash
    // (a separator elsewhere). Throws engine::Exception when
    // a file exists but cannot be read.
    std::optional<std::string> Load(std::string_view name) const;

private:
    std::filesystem::path m_folder;
};

}  // namespace engine
