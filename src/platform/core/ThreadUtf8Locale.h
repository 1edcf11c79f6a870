#pragma once

#include <locale.h>

namespace engine {

// Switches the calling thread, and only it, to a UTF-8 character locale for the object's lifetime.
// libarchive converts entry names through the calling thread's locale; under the process's default
// "C" locale it cannot read a non-ASCII name. Changing the process-wide locale instead would
// change number formatting and text conversion for every other thread.
class ThreadUtf8Locale {
public:
    // Throws engine::Exception when the system has no C.UTF-8 locale.
    ThreadUtf8Locale();
    ~ThreadUtf8Locale();
    ThreadUtf8Locale(const ThreadUtf8Locale&) = delete;
    ThreadUtf8Locale& operator=(const ThreadUtf8Locale&) = delete;

private:
    locale_t m_Utf8;
    locale_t m_Previous;
};

}  // namespace engine
