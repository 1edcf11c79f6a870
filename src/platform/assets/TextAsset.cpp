/*
 * Gives the bytes as a string, skipping the three bytes of a leading UTF-8 byte-order mark.
 */
#include "platform/assets/TextAsset.h"

#include <string_view>

namespace engine {

std::string TextAsset::Text() const {
    std::string_view text(reinterpret_cast<const char*>(m_bytes.data()), m_bytes.size());
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    return std::string(text);
}

}  // namespace engine
