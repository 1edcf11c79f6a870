#include "platform/scene/RoutineScheduler.h"

#include <algorithm>
#include <utility>

namespace engine {

RoutineScheduler::RoutineScheduler(const Time& time) : m_time(time) {}

RoutineScheduler::~RoutineScheduler() = default;

RoutineHandle RoutineScheduler::Start(Routine routine, Component* owner) {
    if (!routine) {
        return {};
    }
    Routine::Handle handle = routine.Release();
    auto run = std::make_unique<RoutineRun>(*this, ++m_nextId, owner, handle);
    handle.promise().run = run.get();
    RoutineRun& started = *run;
    m_runs.push_back(std::move(run));
    started.Resume();
    const RoutineHandle result{started.Id()};
    Finish(started);
    return result;
}

void RoutineScheduler::Stop(RoutineHandle handle) {
    if (RoutineRun* run = Find(handle.id)) {
        run->m_stopRequested = true;
        Finish(*run);
    }
}

void RoutineScheduler::StopAllOf(const Component* owner) {
    // Destroying a frame may start or stop other routines; index, and remove once at the end.
    ++m_phaseDepth;
    for (size_t i = 0; i < m_runs.size(); ++i) {
        RoutineRun& run = *m_runs[i];
        if (run.Owner() == owner && !run.m_stopRequested) {
            run.m_stopRequested = true;
            Finish(run);
        }
    }
    --m_phaseDepth;
    RemoveFinished();
}

bool RoutineScheduler::IsRunning(RoutineHandle handle) const {
    const RoutineRun* run = Find(handle.id);
    return run != nullptr && !run->m_finished && !run->m_stopRequested;
}

void RoutineScheduler::ResumeFrameWaits() { ResumeDue(false); }

void RoutineScheduler::ResumeEndOfFrameWaits() {
    if (std::exchange(m_endOfFrameWaitsPending, false)) {
        ResumeDue(true);
    }
}

size_t RoutineScheduler::RunningCount() const {
    return static_cast<size_t>(std::count_if(m_runs.begin(), m_runs.end(), [](const auto& run) {
        return !run->m_finished && !run->m_stopRequested;
    }));
}

void RoutineScheduler::ResumeDue(bool endOfFrame) {
    // Runs started while this phase resumes others are appended and not visited: their first wait
    // was registered in this frame anyway.
    ++m_phaseDepth;
    const size_t count = m_runs.size();
    for (size_t i = 0; i < count; ++i) {
        PrefetchAhead(i);
        RoutineRun& run = *m_runs[i];
        if (run.IsDue(endOfFrame)) {
            run.Resume();
            if (run.m_finished || run.m_stopRequested) {
                Finish(run);
            }
        } else if (endOfFrame && run.m_kind == RoutineRun::WaitKind::EndOfFrame) {
            // Not resumed this time (its object is going away, or it is running): look again.
            m_endOfFrameWaitsPending = true;
        }
    }
    --m_phaseDepth;
    RemoveFinished();
}

void RoutineScheduler::Finish(RoutineRun& run) {
    // A run that stops itself (its object deactivated from inside it) keeps its frame until it has
    // suspended; the frame is destroyed once control is back here.
    if (run.m_executing || !(run.m_finished || run.m_stopRequested)) {
        return;
    }
    run.DestroyFrames();
    m_endedSinceRemoval = true;
    if (m_phaseDepth == 0) {
        RemoveFinished();
    }
}

void RoutineScheduler::RemoveFinished() {
    if (m_phaseDepth != 0 || !m_endedSinceRemoval) {
        return;
    }
    m_endedSinceRemoval = false;
    std::erase_if(m_runs, [](const auto& run) {
        return !run->m_executing && (run->m_finished || run->m_stopRequested);
    });
}

RoutineRun* RoutineScheduler::Find(uint64_t id) const {
    if (id == 0) {
        return nullptr;
    }
    const auto found =
        std::find_if(m_runs.begin(), m_runs.end(), [id](const auto& run) { return run->Id() == id; });
    return found == m_runs.end() ? nullptr : found->get();
}

}  // namespace engine
