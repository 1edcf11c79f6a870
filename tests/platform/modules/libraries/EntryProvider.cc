// A plain shared library that happens to export keel_create_instance. NoEntryModule depends on
// it, so the runtime must tell a module's own export from one found among its dependencies.

#include "platform/modules/ModuleObject.h"

extern "C" engine::ModuleObject* keel_create_instance(const char*) {
    return nullptr;
}
