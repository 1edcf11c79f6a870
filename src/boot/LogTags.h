#pragma once

#include <cstdint>

// Topic of a log message; `None` is never filtered by tag.
enum class LogTags : int32_t {
    None = 0,
    Login = 1,
    Home = 2,
    Battle = 3,
};
