#pragma once

#include <filesystem>

namespace keel::publish {

// The folders keel-publish writes into, made on demand.
class OutputFolder {
public:
    // Creates `folder` and whatever it lies in, as needed. Throws engine::Exception naming the
    // folder and the system's reason ("FOLDER: cannot be created (Not a directory)").
    static void Create(const std::filesystem::path& folder);
    // The same for the folder `file` is written into; nothing for a bare name, which goes into the
    // working folder.
    static void CreateFor(const std::filesystem::path& file);
};

}  // namespace keel::publish
