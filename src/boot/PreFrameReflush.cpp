#include "boot/PreFrameReflush.h"

#include "platform/scene/ComponentRegistry.h"

KEEL_COMPONENT(PreFrameReflush, inited);

void PreFrameReflush::RegisterFrameCall(std::function<void()> call) {
    FrameCall = std::move(call);
    inited = true;
}

void PreFrameReflush::Update() {
    if (inited && FrameCall) {
        FrameCall();
    }
}
