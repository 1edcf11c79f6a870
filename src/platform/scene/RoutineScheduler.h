#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/scene/Routine.h"
#include "platform/scene/RoutineRun.h"

namespace engine {

class Component;
class Time;

// Identifies a started routine. Stopping a routine that has ended, or stopping it twice, does
// nothing.
struct RoutineHandle {
    uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
};

// Runs the started routines of a world: starts them, resumes them in the frame phases their waits
// belong to, and stops them with their component. Runs are resumed in the order they were
// started. Main thread only.
class RoutineScheduler {
public:
    explicit RoutineScheduler(const Time& time);
    RoutineScheduler(const RoutineScheduler&) = delete;
    RoutineScheduler& operator=(const RoutineScheduler&) = delete;
    ~RoutineScheduler();

    // Runs `routine` at once up to its first wait. An empty routine gives an empty handle.
    RoutineHandle Start(Routine routine, Component* owner);
    void Stop(RoutineHandle handle);
    void StopAllOf(const Component* owner);
    bool IsRunning(RoutineHandle handle) const;

    // Frame phases: every wait but the end of the frame, then the end-of-frame waits.
    void ResumeFrameWaits();
    void ResumeEndOfFrameWaits();

    size_t RunningCount() const;
    const Time& GetTime() const { return m_time; }

private:
    friend class RoutineRun;

    // Called when a run registers an end-of-frame wait.
    void NoteEndOfFrameWait() { m_endOfFrameWaitsPending = true; }
    void ResumeDue(bool endOfFrame);
    // Asks for the memory of the runs a phase walk at `index` will reach soon: of the run
    // kPrefetchDistance ahead, and of the frame that the run half as far ahead resumes. Runs and
    // frames lie wherever they were allocated, so the processor cannot guess them.
    void PrefetchAhead(size_t index) const {
        if (index + kPrefetchDistance < m_runs.size()) {
            __builtin_prefetch(m_runs[index + kPrefetchDistance].get());
        }
        if (index + kPrefetchDistance / 2 < m_runs.size()) {
            __builtin_prefetch(m_runs[index + kPrefetchDistance / 2]->m_resumePoint.address());
        }
    }
    void Finish(RoutineRun& run);
    void RemoveFinished();
    RoutineRun* Find(uint64_t id) const;

    static constexpr size_t kPrefetchDistance = 16;

    const Time& m_time;
    std::vector<std::unique_ptr<RoutineRun>> m_runs;
    uint64_t m_nextId = 0;
    int m_phaseDepth = 0;
    // Set when a run ends; the list is only swept for ended runs after one did.
    bool m_endedSinceRemoval = false;
    // Set when a run registers an end-of-frame wait, cleared by the end-of-frame phase that finds
    // none left waiting: a frame without such waits skips that phase's walk.
    bool m_endOfFrameWaitsPending = false;
};

}  // namespace engine
