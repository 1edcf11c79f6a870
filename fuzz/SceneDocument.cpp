// Scene documents into a fresh world each time: as the world loads a scene file, and as a template
// read from a bundle is built from its parsed document. A document that cannot be built raises
// engine::Exception (or the error of a component's Awake) and leaves nothing behind; what is built
// must write back as a document.

#include <vector>

#include <nlohmann/json.hpp>

#include "FuzzTarget.h"
#include "platform/core/Exception.h"
#include "platform/scene/SceneDocument.h"
#include "platform/scene/SceneObject.h"

namespace {

void Build(engine::World& world, const std::function<std::vector<engine::SceneObject*>()>& instantiate) {
    const std::size_t rootsBefore = world.RootCount();
    try {
        (void)engine::SceneDocument::Write(instantiate());
        return;
    } catch (const engine::Exception&) {
    } catch (const nlohmann::json::exception&) {
        throw;  // a fault of the document that got out as the library's own error
    } catch (const std::exception&) {
        // A component's Awake refused the document with an error of its own, which passes through.
    }
    world.Frame(0.02);
    keel::fuzz::Require(world.RootCount() == rootsBefore, "a refused scene document left objects behind");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    keel::test::TestWorld world;
    const std::string_view text = keel::fuzz::Text(data, size);
    world.WritePackageFile("scenes/input.scene", text);
    Build(world.world(), [&] {
        return engine::SceneDocument::InstantiateFile(world.world(),
                                                      world.packageFolder() / "scenes/input.scene");
    });
    const nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
    if (!document.is_discarded()) {
        Build(world.world(), [&] { return engine::SceneDocument::Instantiate(world.world(), document); });
    }
    return 0;
}
