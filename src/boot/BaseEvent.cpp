#include "boot/BaseEvent.h"

BaseEvent& BaseEvent::GetInstance() {
    if (!m_Instance) {
        m_Instance = std::make_unique<BaseEvent>();
    }
    return *m_Instance;
}

void BaseEvent::Destroy() { m_Instance.reset(); }
