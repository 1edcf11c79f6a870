#pragma once

namespace GameDll {

// Looks at a new single touch: when exactly one finger is on the screen and it went down this
// frame, casts the world's UI rays at it through the event system (when there is one) and keeps
// nothing. The game may call Update every frame. Main thread only.
class UIClickChecker {
public:
    static void Update();
};

}  // namespace GameDll
