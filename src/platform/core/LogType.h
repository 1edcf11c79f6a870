#pragma once

#include <cstdint>

namespace engine {

// Kind of an engine log entry. The values are stable: log facades above the engine map onto them.
enum class LogType : int32_t { Info = 0, Warning = 1, Error = 2, Exception = 3 };

}  // namespace engine
