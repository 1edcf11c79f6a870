/*
 * Holds the scene as JSON in a raw string, so its quotes need no escapes; objects nest through
 * "children", and inactive ones are marked with "active": false.
 */
#include "support/BootScene.h"

namespace keel::test {

const char* const kBootScene = R"({"objects": [
  {"name": "GameMain", "components": [{"type": "GameMain", "fields": {"m_ShowIp": false}}],
   "children": [{"name": "UpdateManager", "active": false},
                {"name": "Camera", "components": [{"type": "engine.Camera"}]}]},
  {"name": "GlobalUI", "children": [{"name": "GlobalCanvas", "children": [{"name": "Mask",
      "children": [{"name": "BackGame", "active": false}]}]}]},
  {"name": "Fit16_9UI", "active": false}
]})";

}  // namespace keel::test
