#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "services/Counter.h"

namespace GameDll {

// The frame-driven timers of the game modules. AddCounter registers a callback; Update, called by
// the boot root once per frame, adds the frame's scaled game time in whole milliseconds to every
// live timer and fires those that are due, each at most once per update. Main thread only.
//
// Callbacks run inside Update and may call AddCounter, RemoveCounter and Destroy. A timer added
// there first counts in the next update. A timer removed there, its own or any other, is neither
// advanced nor fired again; its callback object is destroyed once the update is over, so a callback
// may remove its own timer. A callback that throws ends the update at its timer, and the exception
// goes to the caller of Update. A callback of a timer removed outside an update is destroyed at once.
// Call Destroy before unloading the code the callbacks came from.
//
// Removed timers go back to a pool and are reused, so a steady number of timers costs no
// allocations in Update, AddCounter or RemoveCounter (callbacks small enough for std::function's
// inline buffer provided).
class CounterManager {
public:
    // The service of the process, created on first use. Separate instances serve tests.
    static CounterManager& GetInstance();

    CounterManager() = default;
    CounterManager(const CounterManager&) = delete;
    CounterManager& operator=(const CounterManager&) = delete;

    // A count of 0 or less repeats until removed. An interval of 0 or less fires at every update.
    // An absent callback is skipped. Returns the timer's id.
    int64_t AddCounter(int32_t intervalMMSec, int32_t count, std::function<void()> perCall);
    // Removes the timer with that id; an unknown id changes nothing.
    void RemoveCounter(int64_t id);
    // Advances every live timer by engine::World::Instance()'s scaled frame time. Returns at once
    // without timers, and does nothing when called from one of its own callbacks.
    void Update();
    // Removes every timer; the service stays usable and ids continue.
    void Destroy();

private:
    // Calls a due timer of the scratch list and counts the firing.
    void Fire(size_t index);
    Counter& TakeCounter();
    void Retire(size_t index);
    void Settle();

    // Every Counter made so far, at stable addresses; the lists below point into it.
    std::deque<Counter> m_Pool;
    // The live timers in order of registration. During an update a removed timer leaves a null
    // entry behind, so positions stay those of m_CounterUpdateList until the update ends.
    std::vector<Counter*> m_CounterList;
    // The timers being advanced by the current update; empty between updates.
    std::vector<Counter*> m_CounterUpdateList;
    // Removed during the current update; their callbacks may still be running.
    std::vector<Counter*> m_Retired;
    std::vector<Counter*> m_Free;
    bool m_Updating = false;
};

}  // namespace GameDll
