#pragma once

#include <cstdint>

// Why a load request's error callback is called: its asset or bundle could not be had (LoadError),
// or it was released before it was served (Cancel). Normal is never passed.
enum class ABRequestResult : std::int32_t {
    Normal = 0,
    LoadError = 1,
    Cancel = 2,
};
