#pragma once

#include <string>

#include "platform/scene/Component.h"

// Starts crash reporting when the boot scene starts: before the component's first frame it turns
// the crash reporter's debug mode off, initialises it with m_AndroidId and the writable data
// folder, and enables its handler. A reporter that cannot start is logged as an error and the
// game goes on without it. Main thread only.
class BugglyInit : public engine::Component {
public:
    // The crash-reporting application identifier, set on the component in the boot scene.
    std::string m_AndroidId;

protected:
    void Start() override;
};
