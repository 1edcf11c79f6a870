#pragma once

#include <nlohmann/json.hpp>

namespace keel::test {

// The update screen of the demo package's boot scene as a scene document of its own: the
// "UpdatePrefab" subtree, active, under bare "GameMain/UpdateManager" objects (so its references
// keep their paths) without the boot and update components that would drive it. For pictures
// and measures of the screen as the player draws it.
nlohmann::json UpdateScreenDocument();

}  // namespace keel::test
