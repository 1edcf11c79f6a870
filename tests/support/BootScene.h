#pragma once

namespace keel::test {

// The smallest first scene the boot root runs in: the boot object with its inactive
// "UpdateManager" and a camera, "GlobalUI" with the restart's inactive cover
// "GlobalCanvas/Mask/BackGame", and "Fit16_9UI". A scene document (engine::SceneDocument).
extern const char* const kBootScene;

}  // namespace keel::test
