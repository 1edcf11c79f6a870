#include "support/ScopedUtf8Locale.h"

#include <stdexcept>

namespace keel::test {

ScopedUtf8Locale::ScopedUtf8Locale() : m_Utf8(newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0))) {
    if (m_Utf8 == static_cast<locale_t>(0)) {
        throw std::runtime_error("ScopedUtf8Locale: the C.UTF-8 locale is not available");
    }
    m_Previous = uselocale(m_Utf8);
}

ScopedUtf8Locale::~ScopedUtf8Locale() {
    uselocale(m_Previous);
    freelocale(m_Utf8);
}

}  // namespace keel::test
