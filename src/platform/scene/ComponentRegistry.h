#pragma once

#include <concepts>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/Exception.h"
#include "platform/scene/Component.h"
#include "platform/scene/ComponentPhases.h"
#include "platform/scene/DocumentScope.h"
#include "platform/scene/MathJson.h"
#include "platform/scene/Ref.h"
#include "platform/scene/SceneObject.h"

namespace engine {

// Turns references between objects into document paths and back while a scene document is read
// or written, and hands the codecs of references outside the document their scope.
class ReferenceResolver {
public:
    virtual ~ReferenceResolver() = default;
    virtual SceneObject* ObjectAt(std::string_view path) const = 0;
    virtual std::string PathOf(const SceneObject& object) const = 0;
    // What references to assets resolve against; null when the document has no such scope.
    virtual const DocumentScope* Scope() const { return nullptr; }
    // A reference, well formed, that names nothing there is: the field being read stays empty and
    // the document is still built. `what` says what was not found; the reader names the object
    // and the field.
    virtual void ReportUnresolved(const std::string& what) const { static_cast<void>(what); }
    // While a live copy is made (SceneDocument::Instantiate of an object), references to objects
    // that are not scene objects (assets) are carried over as they are: Keep gives the key under
    // which Kept finds the object again. Outside a live copy nothing is kept.
    virtual std::optional<std::size_t> Keep(Object& object) const {
        static_cast<void>(object);
        return std::nullopt;
    }
    virtual Object* Kept(std::size_t key) const {
        static_cast<void>(key);
        return nullptr;
    }
};

// The component types that scene documents can hold: a factory and the public fields, read and
// written by name, and the message handlers that MessageDelivery calls by name. Types register
// once, at start-up, with KEEL_COMPONENT (or KEEL_DERIVED_COMPONENT) and KEEL_MESSAGE; the registry
// is not changed afterwards, so reading it needs no lock. A derived type has its base's fields and
// messages before its own, whichever of the two registered first; its own field or message of a
// name its base has takes the place of the base's.
class ComponentRegistry {
public:
    struct Field {
        std::string name;
        std::function<nlohmann::json(const Component&, const ReferenceResolver&)> read;
        // Throws engine::Exception naming the field when the value has the wrong shape.
        std::function<void(Component&, const nlohmann::json&, const ReferenceResolver&)> write;
    };
    // A method `void Method(const std::string&)` that can be called by its name with one text.
    struct Message {
        std::string name;
        std::function<void(Component&, const std::string&)> call;
    };
    struct Type {
        std::string name;
        std::type_index type = typeid(void);
        std::function<std::unique_ptr<Component>()> create;
        std::vector<Field> fields;
        std::vector<Message> messages{};
        // The frame phases the type defines, read from the type by KEEL_COMPONENT.
        ComponentPhases phases = ComponentPhases::All();
        // The registered type whose fields and messages this one inherits; void for none.
        std::type_index base = typeid(void);
        // The type's own fields and messages; `fields` and `messages` are the base's, then these.
        std::vector<Field> declaredFields{};
        std::vector<Message> declaredMessages{};
        const Field* FindField(std::string_view fieldName) const;
        const Message* FindMessage(std::string_view messageName) const;
    };

    static ComponentRegistry& Instance();

    bool Register(Type type);
    // Adds a message handler to a registered type. Throws engine::Exception when the type is not
    // registered yet (KEEL_COMPONENT must come first) or already has a handler of that name.
    bool AddMessage(std::type_index type, Message message);
    const Type* Find(std::string_view name) const;
    const Type* Find(std::type_index type) const;

    // "KSN::UIUpdater" is registered as "KSN.UIUpdater".
    static std::string DocumentName(std::string_view qualifiedName);

    template <class C, class V>
    static Field MakeField(std::string name, V C::*member);
    template <class C>
    static Message MakeMessage(std::string name, void (C::*method)(const std::string&));

private:
    // Makes the type's fields and messages (its base's, then its own) afresh, and those of the
    // types derived from it.
    void Rebuild(Type& type);

    std::vector<std::unique_ptr<Type>> m_types;
    std::unordered_map<std::string, const Type*> m_byName;
    std::unordered_map<std::type_index, const Type*> m_byType;
};

namespace detail {
// `json` as a V. nlohmann converts a number to a number type with a plain cast, which is undefined
// for a fraction the type cannot hold (1e300 as an int32_t or a float) and wraps an integer round
// (2147483648 as an int32_t): such a value throws std::out_of_range here instead. Everything else
// converts, or throws, as nlohmann does.
template <class V>
V ValueAs(const nlohmann::json& json) {
    if constexpr (std::is_integral_v<V> && !std::is_same_v<V, bool>) {
        const bool outside = json.is_number_unsigned()  ? !std::in_range<V>(json.get<uint64_t>())
                             : json.is_number_integer() ? !std::in_range<V>(json.get<int64_t>())
                                                        : false;
        if (outside) {
            throw std::out_of_range(json.dump() + " is beyond the range of the field's type");
        }
    }
    if constexpr (std::is_arithmetic_v<V> && !std::is_same_v<V, bool>) {
        if (json.is_number_float()) {
            const double number = json.get<double>();
            const double largest = static_cast<double>(std::numeric_limits<V>::max());
            const double smallest = static_cast<double>(std::numeric_limits<V>::min());
            // An integer type takes what truncates into its range.
            const bool fits = std::is_integral_v<V> ? number > smallest - 1.0 && number < largest + 1.0
                                                    : number >= -largest && number <= largest;
            if (!fits) {
                throw std::out_of_range(json.dump() + " is beyond the range of the field's type");
            }
        }
    }
    return json.get<V>();
}
}  // namespace detail

// How one field type is stored in a document. Numbers (refused beyond the range of their type),
// booleans, texts, enums (as numbers of their underlying type), vectors, the maths types as arrays
// (MathJson), references (an object as its path; a component as {"object": path, "type": name}),
// records (KEEL_RECORD, Record.h) and assets (AssetReference.h of the asset layer).
template <class V, class = void>
struct FieldCodec {
    static nlohmann::json Read(const V& value, const ReferenceResolver&) { return value; }
    static void Write(V& value, const nlohmann::json& json, const ReferenceResolver&) {
        value = detail::ValueAs<V>(json);
    }
};

template <class V>
struct FieldCodec<V, std::enable_if_t<std::is_enum_v<V>>> {
    using Underlying = std::underlying_type_t<V>;
    static nlohmann::json Read(const V& value, const ReferenceResolver&) { return static_cast<Underlying>(value); }
    static void Write(V& value, const nlohmann::json& json, const ReferenceResolver&) {
        value = static_cast<V>(detail::ValueAs<Underlying>(json));
    }
};

template <class E>
struct FieldCodec<std::vector<E>> {
    static nlohmann::json Read(const std::vector<E>& values, const ReferenceResolver& resolver) {
        nlohmann::json array = nlohmann::json::array();
        for (const E& value : values) {
            array.push_back(FieldCodec<E>::Read(value, resolver));
        }
        return array;
    }
    static void Write(std::vector<E>& values, const nlohmann::json& json, const ReferenceResolver& resolver) {
        std::vector<E> read(json.size());
        for (size_t i = 0; i < json.size(); ++i) {
            FieldCodec<E>::Write(read[i], json.at(i), resolver);
        }
        values = std::move(read);
    }
};

template <class V>
struct MathFieldCodec {
    static nlohmann::json Read(const V& value, const ReferenceResolver&) { return MathJson<V>::Write(value); }
    static void Write(V& value, const nlohmann::json& json, const ReferenceResolver&) { value = MathJson<V>::Read(json); }
};
template <>
struct FieldCodec<Vector2> : MathFieldCodec<Vector2> {};
template <>
struct FieldCodec<Vector3> : MathFieldCodec<Vector3> {};
template <>
struct FieldCodec<Vector4> : MathFieldCodec<Vector4> {};
template <>
struct FieldCodec<Quaternion> : MathFieldCodec<Quaternion> {};
template <>
struct FieldCodec<Color> : MathFieldCodec<Color> {};
template <>
struct FieldCodec<Rect> : MathFieldCodec<Rect> {};

template <>
struct FieldCodec<Ref<SceneObject>> {
    static nlohmann::json Read(const Ref<SceneObject>& value, const ReferenceResolver& resolver);
    static void Write(Ref<SceneObject>& value, const nlohmann::json& json, const ReferenceResolver& resolver);
};

namespace detail {
nlohmann::json ReadComponentReference(const Component* component, const ReferenceResolver& resolver);
SceneObject* ResolveComponentObject(const nlohmann::json& json, const ReferenceResolver& resolver);
}  // namespace detail

template <class T>
    requires std::derived_from<T, Component>
struct FieldCodec<Ref<T>> {
    static nlohmann::json Read(const Ref<T>& value, const ReferenceResolver& resolver) {
        return detail::ReadComponentReference(value.Get(), resolver);
    }
    static void Write(Ref<T>& value, const nlohmann::json& json, const ReferenceResolver& resolver) {
        SceneObject* object = detail::ResolveComponentObject(json, resolver);
        value = object == nullptr ? nullptr : object->GetComponent<T>();
    }
};

std::string DescribeFieldError(std::string_view fieldName, const std::exception& error);

template <class C, class V>
ComponentRegistry::Field ComponentRegistry::MakeField(std::string name, V C::*member) {
    Field field;
    field.name = name;
    field.read = [member](const Component& component, const ReferenceResolver& resolver) {
        return FieldCodec<V>::Read(static_cast<const C&>(component).*member, resolver);
    };
    field.write = [member, name](Component& component, const nlohmann::json& json, const ReferenceResolver& resolver) {
        try {
            FieldCodec<V>::Write(static_cast<C&>(component).*member, json, resolver);
        } catch (const std::exception& error) {
            throw Exception(DescribeFieldError(name, error));
        }
    };
    return field;
}

template <class C>
ComponentRegistry::Message ComponentRegistry::MakeMessage(std::string name, void (C::*method)(const std::string&)) {
    return Message{std::move(name), [method](Component& component, const std::string& text) {
                       (static_cast<C&>(component).*method)(text);
                   }};
}

}  // namespace engine

// KEEL_COMPONENT(Type, field, ...): registers a component type and its public fields by name, at
// namespace scope in the type's source file.
#define KEEL_COMPONENT_PARENS ()
#define KEEL_COMPONENT_EXPAND(...) KEEL_COMPONENT_EXPAND4(KEEL_COMPONENT_EXPAND4(KEEL_COMPONENT_EXPAND4(KEEL_COMPONENT_EXPAND4(__VA_ARGS__))))
#define KEEL_COMPONENT_EXPAND4(...) KEEL_COMPONENT_EXPAND3(KEEL_COMPONENT_EXPAND3(KEEL_COMPONENT_EXPAND3(KEEL_COMPONENT_EXPAND3(__VA_ARGS__))))
#define KEEL_COMPONENT_EXPAND3(...) KEEL_COMPONENT_EXPAND2(KEEL_COMPONENT_EXPAND2(KEEL_COMPONENT_EXPAND2(KEEL_COMPONENT_EXPAND2(__VA_ARGS__))))
#define KEEL_COMPONENT_EXPAND2(...) KEEL_COMPONENT_EXPAND1(KEEL_COMPONENT_EXPAND1(KEEL_COMPONENT_EXPAND1(KEEL_COMPONENT_EXPAND1(__VA_ARGS__))))
#define KEEL_COMPONENT_EXPAND1(...) __VA_ARGS__
#define KEEL_COMPONENT_FIELDS(ComponentType, ...) __VA_OPT__(KEEL_COMPONENT_EXPAND(KEEL_COMPONENT_FIELDS_STEP(ComponentType, __VA_ARGS__)))
#define KEEL_COMPONENT_FIELDS_STEP(ComponentType, field, ...) \
    ::engine::ComponentRegistry::MakeField(#field, &ComponentType::field), \
    __VA_OPT__(KEEL_COMPONENT_FIELDS_AGAIN KEEL_COMPONENT_PARENS(ComponentType, __VA_ARGS__))
#define KEEL_COMPONENT_FIELDS_AGAIN() KEEL_COMPONENT_FIELDS_STEP
#define KEEL_COMPONENT_CONCAT_INNER(a, b) a##b
#define KEEL_COMPONENT_CONCAT(a, b) KEEL_COMPONENT_CONCAT_INNER(a, b)

#define KEEL_COMPONENT(ComponentType, ...) KEEL_COMPONENT_OF(ComponentType, void, __VA_ARGS__)

// KEEL_DERIVED_COMPONENT(Type, Base, field, ...): as KEEL_COMPONENT, for a type derived from the
// registered component type Base: it has Base's fields and messages, then its own fields.
#define KEEL_DERIVED_COMPONENT(ComponentType, BaseType, ...)                                          \
    static_assert(std::is_base_of_v<BaseType, ComponentType>, #ComponentType " must derive from " #BaseType); \
    KEEL_COMPONENT_OF(ComponentType, BaseType, __VA_ARGS__)

#define KEEL_COMPONENT_OF(ComponentType, BaseType, ...)                                                          \
    static const bool KEEL_COMPONENT_CONCAT(keelComponentRegistered, __LINE__) =                          \
        ::engine::ComponentRegistry::Instance().Register(::engine::ComponentRegistry::Type{               \
            ::engine::ComponentRegistry::DocumentName(#ComponentType), typeid(ComponentType),                               \
            [] { return std::unique_ptr<::engine::Component>(std::make_unique<ComponentType>()); },                \
            {KEEL_COMPONENT_FIELDS(ComponentType, __VA_ARGS__)},                                                  \
            {},                                                                                                     \
            ::engine::ComponentPhases::Of<ComponentType>(), typeid(BaseType)})

// KEEL_MESSAGE(Type, Method): registers `void Type::Method(const std::string&)` as the message
// handler "Method" of a component type, at namespace scope after the type's KEEL_COMPONENT.
#define KEEL_MESSAGE(ComponentType, Method)                                                    \
    static const bool KEEL_COMPONENT_CONCAT(keelMessageRegistered, __LINE__) =                 \
        ::engine::ComponentRegistry::Instance().AddMessage(                                    \
            typeid(ComponentType), ::engine::ComponentRegistry::MakeMessage(#Method, &ComponentType::Method))
