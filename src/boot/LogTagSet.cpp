#include "boot/LogTagSet.h"

uint64_t LogTagSet::Bit(LogTags tag) {
    const auto value = static_cast<int32_t>(tag);
    return value >= 0 && value < 64 ? uint64_t{1} << value : 0;
}

bool LogTagSet::Contains(LogTags tag) const {
    const uint64_t bit = Bit(tag);
    return bit != 0 && (m_bits.load(std::memory_order_relaxed) & bit) != 0;
}

void LogTagSet::Add(LogTags tag) { m_bits.fetch_or(Bit(tag), std::memory_order_relaxed); }

void LogTagSet::Remove(LogTags tag) { m_bits.fetch_and(~Bit(tag), std::memory_order_relaxed); }
