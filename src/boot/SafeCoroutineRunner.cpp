#include "boot/SafeCoroutineRunner.h"

engine::Routine SafeCoroutineRunner::Run(engine::Routine routine, ExceptionCallback onException) {
    if (!routine) {
        co_return;
    }
    std::exception_ptr slot;
    co_await Wrap(std::move(routine), [&slot](std::exception_ptr error) { slot = std::move(error); });
    if (slot && onException) {
        onException(slot);
    }
}

engine::Routine SafeCoroutineRunner::Wrap(engine::Routine routine, ExceptionCallback report) {
    // Awaiting a routine runs it with every routine it awaits; an error raised at any depth ends
    // each of them and is rethrown here unchanged.
    std::exception_ptr error;
    try {
        co_await std::move(routine);
    } catch (...) {
        error = std::current_exception();
    }
    if (error && report) {
        report(error);
    }
}
