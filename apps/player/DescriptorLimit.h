#pragma once

#include <cstdint>

#include "platform/core/Outcome.h"

namespace keel::player {

// The player's limit of open file descriptors. Every loaded asset bundle keeps its file open, so
// the player raises the soft limit to the hard one at start: a game holding many bundles is then
// bounded by what the system allows, not by a shell's default.
class DescriptorLimit {
public:
    // The soft limit after raising it; a failure naming the reason when it cannot be read or set.
    static engine::Outcome<std::uint64_t> RaiseToHard();
};

}  // namespace keel::player
