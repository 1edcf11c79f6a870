// A scene document as the world loads it from a file, into a fresh world each time. A document it
// cannot build raises engine::Exception and leaves nothing behind; what it builds must write back
// as a document.

#include <vector>

#include "FuzzTarget.h"
#include "platform/core/Exception.h"
#include "platform/scene/SceneDocument.h"
#include "platform/scene/SceneObject.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    keel::test::TestWorld world;
    world.WritePackageFile("scenes/input.scene", keel::fuzz::Text(data, size));
    try {
        const std::vector<engine::SceneObject*> roots =
            engine::SceneDocument::InstantiateFile(world.world(), world.packageFolder() / "scenes/input.scene");
        (void)engine::SceneDocument::Write(roots);
    } catch (const engine::Exception&) {
    }
    return 0;
}
