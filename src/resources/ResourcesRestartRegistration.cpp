// The bundle store's part of the logic restart's teardown (see boot/BootServices.h): the fetch
// host goes by its fixed name once the loaders disposed their stores; the next fetch makes a new one.

#include <string>

#include "boot/BootServices.h"
#include "resources/BundleFetchHost.h"

namespace {

const bool g_registered = [] {
    BootServices::Instance().AddRestartTeardown(
        BootServices::RestartStage::ServiceHosts,
        BootServices::DestroyingRoots(std::string(BundleFetchHost::kObjectName)));
    return true;
}();

}  // namespace
