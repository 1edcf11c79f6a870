#pragma once

#include <string>
#include <string_view>

namespace engine {

class World;

// Text messages from the platform side to a scene object, addressed by the object's name and a
// method name, the way the Android part of the application talks to the game. A component type
// declares the methods it accepts with KEEL_MESSAGE. Main thread only: the platform side hands
// its messages to the main thread before it delivers them.
class MessageDelivery {
public:
    // Finds the active object `objectName` (a name, or a path from a root) and calls the handler
    // `methodName` of every component on it whose registered type has one, in component order,
    // disabled components included, synchronously. An exception of a handler is written to the
    // engine log and the remaining handlers still run. Without an active object of that name, or
    // without any handler of that name on it, a warning is logged. The text is never logged: it
    // may carry account data. Returns whether at least one handler ran.
    static bool SendMessage(World& world, std::string_view objectName, std::string_view methodName,
                            const std::string& text);
};

}  // namespace engine
