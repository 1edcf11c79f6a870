#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace KSN {

// Conditional warnings and one shared text accumulator for the game modules. The accumulator is
// shared by every caller: an append followed by ConvertStringBuild must not interleave with
// another caller's (main thread).
class CommonTools {
public:
    static inline bool m_ShowSkillLog = false;

    // Logs `str` as a warning when `key` is not 0.
    static void ShowError(std::string_view str, int64_t key);
    // Logs `str` as a warning when `key` is not the empty text; an absent key logs.
    static void ShowError(std::string_view str, const char* key);
    static void AppendString(std::string_view append);
    // The accumulated text; empties the buffer (which stays for reuse).
    static std::string ConvertStringBuild();

private:
    static inline std::optional<std::string> m_StringBuilder;
};

}  // namespace KSN
