// The resource facades' part of the logic restart's teardown (see boot/BootServices.h): their
// loaders went with the loader stage, so what is left is the state that points at them and at the
// old game's windows. Until the new game calls Initialize, the facades' calls do nothing.

#include "boot/BootServices.h"
#include "resources/ResManager.h"
#include "resources/UIResManager.h"

namespace {

const bool g_registered = [] {
    BootServices::Instance().AddRestartTeardown(BootServices::RestartStage::ResourceFacades, [] {
        KSN::ResManager::Reset();
        KSN::UIResManager::Reset();
    });
    return true;
}();

}  // namespace
