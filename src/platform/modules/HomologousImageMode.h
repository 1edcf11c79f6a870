#pragma once

#include <cstdint>

namespace engine {

// How strictly ModuleRuntime::LoadMetadataForAOTAssembly ties a metadata blob to the process.
enum class HomologousImageMode : int32_t {
    // The assembly the blob describes must already be a module of the runtime (loaded or built in).
    Consistent = 0,
    // The blob may describe an assembly that has no module of its own: it supplies the metadata of
    // code compiled into the process ahead of time. The loader of the game modules uses this mode.
    SuperSet = 1,
};

}  // namespace engine
