#pragma once

#include <cstdint>
#include <functional>

namespace GameDll {

// One timer of CounterManager: m_PerCall fires each time m_IntervalPastTime reaches
// m_IntervalMMSeconds, m_TotalCount times or, with m_Loop, until the timer is removed. A plain
// value owned by the manager that created it; main thread only.
class Counter {
public:
    // A new timer with a fresh id and the defaults below.
    static Counter CreateClass();
    // Takes the next id of the process and restores the defaults, so a pooled timer starts anew.
    void Init();

    int64_t GetId() const { return id; }

    std::function<void()> m_PerCall;
    int32_t m_IntervalMMSeconds = 1000;
    int32_t m_TotalCount = 1;
    bool m_Loop = false;
    int32_t m_IntervalPastTime = 0;

private:
    // The process-wide id source: the first id is 1, and nothing resets it.
    static int64_t m_IdAll;

    int64_t id = 0;
};

}  // namespace GameDll
