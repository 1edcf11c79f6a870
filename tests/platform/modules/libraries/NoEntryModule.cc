// A library that is not a game module: it exports no keel_create_instance of its own.

#include "platform/modules/ModuleObject.h"

extern "C" __attribute__((visibility("default"))) engine::ModuleObject* keel_test_entry_provider_user() {
    return keel_create_instance("Test.Greeter");
}
