#pragma once

#include <cstdint>
#include <memory>

namespace engine {

// Shared with every Ref<T> to an object; cleared when the object is freed, so weak handles read
// as absent afterwards. Main thread only.
struct Lifeline {
    bool alive = true;
};

// Base of everything that lives in a world: scene objects and components. Not copyable; owned by
// the world (scene objects) or by their scene object (components).
class Object {
public:
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object();

    int32_t GetInstanceID() const { return m_instanceId; }
    const std::shared_ptr<Lifeline>& GetLifeline() const { return m_lifeline; }

    // True once Destroy was asked for; the object is freed at the end of the frame.
    bool IsDestroyRequested() const { return m_destroyRequested; }

protected:
    Object();
    void MarkDestroyRequested() { m_destroyRequested = true; }
    // Whether the frame loop calls the object's per-frame methods (set by Component once it has
    // started and while it is active and enabled).
    bool TakesFrameCalls() const { return m_takesFrameCalls; }
    void SetTakesFrameCalls(bool takes) { m_takesFrameCalls = takes; }

private:
    // The frame loop tests the two flags of every component it visits before it calls through the
    // vtable: they sit beside the vtable pointer, so the test reads no other cache line.
    int32_t m_instanceId;
    bool m_destroyRequested = false;
    bool m_takesFrameCalls = false;
    std::shared_ptr<Lifeline> m_lifeline;
};

}  // namespace engine
