#pragma once

#include <cstdint>

// Severity of a log message, as UDebug filters it.
enum class LogLevel : int32_t {
    Info = 0,
    Warning = 1,
    Error = 2,
};
