#pragma once

namespace engine {

// What an unpack does with a file already at an entry's path. A patch replaces older resources;
// the background download never overwrites a file, so it keeps what is there and skips the entry.
enum class ExistingFiles {
    Replace = 0,
    Keep = 1,
};

}  // namespace engine
