#pragma once

#include <locale.h>

namespace keel::test {

// Switches the calling thread (only it) to a UTF-8 character locale for the object's lifetime.
// libarchive converts entry names through the thread's locale; in the "C" locale it writes a
// non-ASCII name as an empty one and fails to read such names back.
class ScopedUtf8Locale {
public:
    // Throws std::runtime_error when the system has no C.UTF-8 locale.
    ScopedUtf8Locale();
    ~ScopedUtf8Locale();
    ScopedUtf8Locale(const ScopedUtf8Locale&) = delete;
    ScopedUtf8Locale& operator=(const ScopedUtf8Locale&) = delete;

private:
    locale_t m_Utf8;
    locale_t m_Previous;
};

}  // namespace keel::test
