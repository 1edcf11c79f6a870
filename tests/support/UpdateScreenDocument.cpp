/*
 * Lifts one nested object out of the parsed boot scene and wraps it in two newly made parents, so
 * nothing else from the scene comes along.
 */
#include "support/UpdateScreenDocument.h"

#include "support/TestFiles.h"

namespace keel::test {

nlohmann::json UpdateScreenDocument() {
    const nlohmann::json boot =
        nlohmann::json::parse(ReadFile(KEEL_SOURCE_DIR "/examples/demo-package/scenes/boot.scene"));
    // A copy to edit; at() throws if the nesting changes.
    nlohmann::json prefab = boot.at("objects").at(0).at("children").at(0).at("children").at(0);
    prefab["active"] = true;
    const nlohmann::json updateManager = {{"name", "UpdateManager"}, {"children", {prefab}}};
    return {{"objects", {{{"name", "GameMain"}, {"children", {updateManager}}}}}};
}

}  // namespace keel::test
