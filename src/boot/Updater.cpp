#include "boot/Updater.h"

#include "platform/scene/ComponentRegistry.h"

KEEL_COMPONENT(GameDll::Updater);

namespace GameDll {

void Updater::Update() {
    if (onUpdate) {
        onUpdate();
    }
}

void Updater::FixedUpdate() {
    if (onFixedUpdate) {
        onFixedUpdate();
    }
}

}  // namespace GameDll
