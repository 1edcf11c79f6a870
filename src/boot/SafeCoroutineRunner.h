#pragma once

#include <exception>
#include <functional>

#include "platform/scene/Routine.h"

// Runs a chain of step routines under one error callback: the first error anywhere in the chain
// ends every routine that waits on it and reaches the callback once, unchanged (the innermost
// error), on the main thread, after the chain has unwound. When the host object is destroyed the
// chain simply stops and the callback is not called.
class SafeCoroutineRunner {
public:
    using ExceptionCallback = std::function<void(std::exception_ptr)>;

    // The guarded routine; the caller starts it on a host object. An empty `routine` ends at once;
    // an absent `onException` lets errors stop the chain silently.
    static engine::Routine Run(engine::Routine routine, ExceptionCallback onException);
    // The guarded form of one level: `report` receives the error that ended `routine`.
    static engine::Routine Wrap(engine::Routine routine, ExceptionCallback report);
};
