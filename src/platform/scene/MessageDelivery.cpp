/*
 * Finds a scene object by name, copies its components into weak handles and calls the matching
 * registered handler on each in turn. A missing object or handler is logged as a warning and a
 * throwing handler as an exception, so the caller gets only a flag back.
 */
#include "platform/scene/MessageDelivery.h"

#include <exception>
#include <typeindex>
#include <vector>

#include "platform/core/Log.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/Ref.h"
#include "platform/scene/World.h"

namespace engine {

namespace {

const ComponentRegistry::Message* FindHandler(const Component& component, std::string_view methodName) {
    // typeid on a polymorphic reference gives the most derived type, so the lookup uses the
    // component's real class rather than Component.
    const ComponentRegistry::Type* type =
        ComponentRegistry::Instance().Find(std::type_index(typeid(component)));
    return type == nullptr ? nullptr : type->FindMessage(methodName);
}

// Taken before the first call, so handlers that add or destroy components do not disturb the walk.
std::vector<Ref<Component>> ComponentsOf(const SceneObject& object) {
    std::vector<Ref<Component>> components;
    for (size_t i = 0; i < object.ComponentCount(); ++i) {
        components.emplace_back(&object.ComponentAt(i));
    }
    return components;
}

// A handler's error stays here: it must not travel back into the platform side's call.
void Deliver(Component& component, const ComponentRegistry::Message& handler, const std::string& text) {
    try {
        handler.call(component, text);
    } catch (...) {
        Log::Exception(std::current_exception());
    }
}

std::string Describe(std::string_view objectName, std::string_view methodName) {
    return "'" + std::string(objectName) + "' for the message '" + std::string(methodName) + "'";
}

}  // namespace

bool MessageDelivery::SendMessage(World& world, std::string_view objectName, std::string_view methodName,
                                  const std::string& text) {
    SceneObject* object = world.Find(objectName);
    if (object == nullptr) {
        Log::Warning("[MessageDelivery] no active scene object " + Describe(objectName, methodName));
        return false;
    }
    bool delivered = false;
    for (const Ref<Component>& component : ComponentsOf(*object)) {
        // An earlier handler may have freed this component or marked it since the list was taken.
        // The handle is tested first because dereferencing an absent one goes through a null
        // pointer.
        if (!component || component->IsDestroyRequested()) {
            continue;
        }
        if (const ComponentRegistry::Message* handler = FindHandler(*component, methodName)) {
            Deliver(*component, *handler, text);
            // Set even if the handler threw, since Deliver keeps the error: one failing handler
            // alone still returns true.
            delivered = true;
        }
    }
    if (!delivered) {
        Log::Warning("[MessageDelivery] no handler on the scene object " + Describe(objectName, methodName));
    }
    return delivered;
}

}  // namespace engine
