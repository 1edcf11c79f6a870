/*
 * Holds the component types, found by document name or C++ type, and turns object and component
 * references into JSON and back. Register and AddMessage store what a type declares itself, then
 * Rebuild joins that to the base's lists, for the type and its descendants, so lookups read
 * finished lists. A type must be registered before its messages.
 */
#include "platform/scene/ComponentRegistry.h"

#include <algorithm>

#include "platform/core/Exception.h"

namespace engine {

// The pointer leads into the `fields` vector, which Rebuild replaces, so it must not be kept
// across a registration.
const ComponentRegistry::Field* ComponentRegistry::Type::FindField(std::string_view fieldName) const {
    // From the back: a type's own field hides an inherited one of the same name.
    for (auto field = fields.rbegin(); field != fields.rend(); ++field) {
        if (field->name == fieldName) {
            return &*field;
        }
    }
    return nullptr;
}

const ComponentRegistry::Message* ComponentRegistry::Type::FindMessage(std::string_view messageName) const {
    for (auto message = messages.rbegin(); message != messages.rend(); ++message) {
        if (message->name == messageName) {
            return &*message;
        }
    }
    return nullptr;
}

ComponentRegistry& ComponentRegistry::Instance() {
    // Built on the first call, so registration works in whatever order the source files'
    // initialisers run.
    static ComponentRegistry registry;
    return registry;
}

bool ComponentRegistry::Register(Type type) {
    if (m_byName.contains(type.name)) {
        throw Exception("ComponentRegistry: the component type '" + type.name + "' is registered twice");
    }
    // The maps hold plain pointers to the type, so it gets its own heap block, which stays put
    // when m_types grows.
    auto stored = std::make_unique<Type>(std::move(type));
    // The caller passes the type's own fields in `fields`; they move aside because Rebuild
    // overwrites that list.
    stored->declaredFields = std::move(stored->fields);
    Type& added = *stored;
    m_byName.emplace(stored->name, stored.get());
    m_byType.emplace(stored->type, stored.get());
    m_types.push_back(std::move(stored));
    // Types register in the order their files' initialisers run, a base before or after the types
    // derived from it: the inherited lists are made again whenever a type or a message arrives.
    Rebuild(added);
    return true;
}

void ComponentRegistry::Rebuild(Type& type) {
    // A base not registered yet is not found, and the type has only its own lists for now. Say B
    // (field b) derives from A (field a): B registering first gets [b]; when A arrives, its
    // Rebuild reaches B through the loop below and makes [a, b].
    const auto base = m_byType.find(type.base);
    type.fields = base == m_byType.end() ? std::vector<Field>() : base->second->fields;
    type.fields.insert(type.fields.end(), type.declaredFields.begin(), type.declaredFields.end());
    type.messages = base == m_byType.end() ? std::vector<Message>() : base->second->messages;
    type.messages.insert(type.messages.end(), type.declaredMessages.begin(), type.declaredMessages.end());
    for (const auto& derived : m_types) {
        if (derived->base == type.type) {
            Rebuild(*derived);
        }
    }
}

bool ComponentRegistry::AddMessage(std::type_index type, Message message) {
    const auto owner =
        std::ranges::find_if(m_types, [type](const auto& stored) { return stored->type == type; });
    if (owner == m_types.end()) {
        throw Exception("ComponentRegistry: the message '" + message.name +
                        "' is registered for a component type that is not registered");
    }
    // Only the type's own handlers are compared: repeating a base's name is how a derived type
    // replaces that handler.
    const auto& declared = (*owner)->declaredMessages;
    if (std::ranges::any_of(declared,
                            [&message](const Message& other) { return other.name == message.name; })) {
        throw Exception("ComponentRegistry: the message '" + message.name + "' of the component type '" +
                        (*owner)->name + "' is registered twice");
    }
    (*owner)->declaredMessages.push_back(std::move(message));
    Rebuild(**owner);
    return true;
}

const ComponentRegistry::Type* ComponentRegistry::Find(std::string_view name) const {
    const auto found = m_byName.find(std::string(name));
    return found == m_byName.end() ? nullptr : found->second;
}

const ComponentRegistry::Type* ComponentRegistry::Find(std::type_index type) const {
    const auto found = m_byType.find(type);
    return found == m_byType.end() ? nullptr : found->second;
}

std::string ComponentRegistry::DocumentName(std::string_view qualifiedName) {
    std::string name;
    for (size_t i = 0; i < qualifiedName.size(); ++i) {
        // At the last character substr gives one character, which cannot equal the pair. "A :: B"
        // becomes "A.B".
        if (qualifiedName.substr(i, 2) == "::") {
            name += '.';
            ++i;
        } else if (qualifiedName[i] != ' ') {
            name += qualifiedName[i];
        }
    }
    return name;
}

nlohmann::json FieldCodec<Ref<SceneObject>>::Read(const Ref<SceneObject>& value,
                                                  const ReferenceResolver& resolver) {
    return value ? nlohmann::json(resolver.PathOf(*value)) : nlohmann::json(nullptr);
}

void FieldCodec<Ref<SceneObject>>::Write(Ref<SceneObject>& value, const nlohmann::json& json,
                                         const ReferenceResolver& resolver) {
    value = json.is_null() ? nullptr : resolver.ObjectAt(json.get<std::string>());
}

namespace detail {

nlohmann::json ReadComponentReference(const Component* component, const ReferenceResolver& resolver) {
    if (component == nullptr) {
        return nullptr;
    }
    return {{"object", resolver.PathOf(component->GetSceneObject())}, {"type", component->TypeName()}};
}

// Only the path is read here; the codec then picks the component by the field's C++ type, not by
// the "type" entry. A missing "object" throws from at(), and MakeField's write adds the field
// name.
SceneObject* ResolveComponentObject(const nlohmann::json& json, const ReferenceResolver& resolver) {
    if (json.is_null()) {
        return nullptr;
    }
    return resolver.ObjectAt(json.at("object").get<std::string>());
}

}  // namespace detail

std::string DescribeFieldError(std::string_view fieldName, const std::exception& error) {
    return "field '" + std::string(fieldName) + "': " + error.what();
}

}  // namespace engine
