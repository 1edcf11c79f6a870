// The resource components' part of the logic restart's teardown (see boot/BootServices.h): music
// downloads still in flight are aborted, on every loader of the world, so that no clip of the old
// game arrives afterwards; the registered big-texture container is forgotten, so that the new game's
// screens bind nothing until it registers its own.

#include "boot/BootServices.h"
#include "platform/scene/World.h"
#include "resources/BigTextureContainer.h"
#include "resources/WebAudioLoader.h"

namespace {

const bool g_registered = [] {
    BootServices::Instance().AddRestartTeardown(BootServices::RestartStage::GameState, [] {
        for (KSN::WebAudioLoader* loader :
             engine::World::Instance().FindObjectsOfType<KSN::WebAudioLoader>(true)) {
            loader->AbortDownloads();
        }
    });
    BootServices::Instance().AddRestartTeardown(BootServices::RestartStage::GameState,
                                                [] { BigTextureContainer::DropInstance(); });
    return true;
}();

}  // namespace
