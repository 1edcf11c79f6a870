#pragma once

#include <atomic>
#include <cstdint>

#include "boot/LogTags.h"

// The set of enabled log tags. Worker threads log while the game may change the set, so it is
// one atomic bit mask: reads take no lock and never see a torn set. Tags outside 0..63 are never
// members.
class LogTagSet {
public:
    bool Contains(LogTags tag) const;
    bool Empty() const { return m_bits.load(std::memory_order_relaxed) == 0; }
    void Add(LogTags tag);
    void Remove(LogTags tag);
    void Clear() { m_bits.store(0, std::memory_order_relaxed); }

private:
    static uint64_t Bit(LogTags tag);
    std::atomic<uint64_t> m_bits{0};
};
