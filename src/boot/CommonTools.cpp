#include "boot/CommonTools.h"

#include "boot/UDebug.h"

namespace KSN {

void CommonTools::ShowError(std::string_view str, int64_t key) {
    if (key != 0) {
        UDebug::LogWarning(str, LogTags::None);
    }
}

void CommonTools::ShowError(std::string_view str, const char* key) {
    if (key == nullptr || *key != '\0') {
        UDebug::LogWarning(str, LogTags::None);
    }
}

void CommonTools::AppendString(std::string_view append) {
    if (!m_StringBuilder) {
        m_StringBuilder.emplace();
    }
    m_StringBuilder->append(append);
}

std::string CommonTools::ConvertStringBuild() {
    if (!m_StringBuilder) {
        return {};
    }
    std::string text = *m_StringBuilder;
    m_StringBuilder->clear();
    return text;
}

}  // namespace KSN
