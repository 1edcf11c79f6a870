#pragma once

namespace engine {

// The base of every object a game module creates for the host. The host owns what a module hands
// out (std::unique_ptr<ModuleObject>) and takes it as the interface it expects with dynamic_cast,
// so an object of a type that does not derive from that interface reads as null instead of being
// misused. The game's entry contract derives from this class; the engine layer knows only this
// base, which keeps it free of the types of the layers above it.
//
// A module's code stays loaded for the life of the process (see ModuleRuntime), so an object may
// outlive the runtime that made it. Visible from every library whatever its visibility setting,
// since modules built with hidden symbols still derive from it.
class __attribute__((visibility("default"))) ModuleObject {
public:
    ModuleObject() = default;
    ModuleObject(const ModuleObject&) = delete;
    ModuleObject& operator=(const ModuleObject&) = delete;
    // Out of line: this class's type information then lives in libkeel alone, and every module
    // that derives from it shares that one type.
    virtual ~ModuleObject();
};

}  // namespace engine

// The one export of a game module: a new object of the named type (namespace and class, e.g.
// "GameDll.GameDll_Main"), made with its constructor without arguments, or null when the module
// has no such type. The caller owns the object. Declared here, exported whatever visibility the
// module is built with, so a module's definition is checked against the runtime's expectation.
extern "C" __attribute__((visibility("default"))) engine::ModuleObject* keel_create_instance(
    const char* typeName);
