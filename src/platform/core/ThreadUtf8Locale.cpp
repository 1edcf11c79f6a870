/*
 * Installs a UTF-8 character locale on the current thread and puts the previous one back before
 * freeing it, since a locale in use must not be freed.
 */
#include "platform/core/ThreadUtf8Locale.h"

#include "platform/core/Exception.h"

namespace engine {

ThreadUtf8Locale::ThreadUtf8Locale()
    : m_Utf8(::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0))) {
    if (m_Utf8 == static_cast<locale_t>(0)) {
        throw Exception("the C.UTF-8 locale is not available");
    }
    m_Previous = ::uselocale(m_Utf8);
}

ThreadUtf8Locale::~ThreadUtf8Locale() {
    ::uselocale(m_Previous);
    ::freelocale(m_Utf8);
}

}  // namespace engine
