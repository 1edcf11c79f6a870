/*
 * Checks that a registered component type also offers the fields and messages of its base types,
 * even when the bases register later. A chain of three small classes is put into the shared
 * registry, leaf first. The test then looks the types up by name and uses the entries found to
 * write a field and call messages on a real object. What was called is read from a string that
 * each message method overwrites.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/scene/ComponentRegistry.h"

namespace derived {

class Base : public engine::Component {
public:
    int32_t size = 1;
    std::string label;
    void Show(const std::string& text) { shown = "base " + text; }
    void Hide(const std::string& text) { shown = "base hides " + text; }
    std::string shown;
};

class Middle : public Base {
public:
    float weight = 0.0f;
    // Hides the base's method without being virtual, so which of the two runs depends on the
    // member pointer that was registered, not on the object's type.
    void Hide(const std::string& text) { shown = "middle hides " + text; }
};

class Leaf : public Middle {
public:
    bool extra = false;
};

}  // namespace derived

namespace {

using derived::Base;
using derived::Leaf;
using derived::Middle;
using engine::ComponentRegistry;

// Keeps the order of the fields, because the test also checks that base fields come before derived
// ones.
std::vector<std::string> FieldNames(const ComponentRegistry::Type& type) {
    std::vector<std::string> names;
    for (const auto& field : type.fields) {
        names.push_back(field.name);
    }
    return names;
}

// Plain numbers need no paths.
class NoPaths final : public engine::ReferenceResolver {
public:
    engine::SceneObject* ObjectAt(std::string_view) const override { return nullptr; }
    std::string PathOf(const engine::SceneObject&) const override { return {}; }
};

// Describes C with B as its base type, where void stands for no base. C needs a default
// constructor for the factory. The base is recorded only as a type id, so it need not be
// registered yet.
template <class C, class B>
ComponentRegistry::Type MakeType(const char* name, std::vector<ComponentRegistry::Field> fields) {
    return ComponentRegistry::Type{name,
                                   typeid(C),
                                   [] { return std::unique_ptr<engine::Component>(new C()); },
                                   std::move(fields),
                                   {},
                                   engine::ComponentPhases::All(),
                                   typeid(B)};
}

// Registered here by hand, the leaf first and the base last, as initialisers in three files may run.
TEST(ComponentRegistryTest, ADerivedTypeHasItsBasesFieldsAndMessagesWhateverOrderTheyRegisterIn) {
    // This is the one shared registry, not a fresh one, so the types added here stay in it after
    // the test and their names must not clash with others.
    ComponentRegistry& registry = ComponentRegistry::Instance();
    registry.Register(
        MakeType<Leaf, Middle>("derived.Leaf", {ComponentRegistry::MakeField("extra", &Leaf::extra)}));
    registry.Register(
        MakeType<Middle, Base>("derived.Middle", {ComponentRegistry::MakeField("weight", &Middle::weight)}));
    // Added before the base's message of the same name, so the nearer type has to win by its place
    // in the chain and not by being added last.
    registry.AddMessage(typeid(Middle), ComponentRegistry::MakeMessage("Hide", &Middle::Hide));
    registry.Register(
        MakeType<Base, void>("derived.Base", {ComponentRegistry::MakeField("size", &Base::size),
                                              ComponentRegistry::MakeField("label", &Base::label)}));
    registry.AddMessage(typeid(Base), ComponentRegistry::MakeMessage("Show", &Base::Show));
    registry.AddMessage(typeid(Base), ComponentRegistry::MakeMessage("Hide", &Base::Hide));

    const ComponentRegistry::Type* leaf = registry.Find("derived.Leaf");
    ASSERT_NE(leaf, nullptr);
    // The order runs from the root of the chain down: two fields from Base, one from Middle, then
    // the leaf's own.
    EXPECT_EQ(FieldNames(*leaf), (std::vector<std::string>{"size", "label", "weight", "extra"}));
    EXPECT_EQ(FieldNames(*registry.Find("derived.Middle")),
              (std::vector<std::string>{"size", "label", "weight"}));
    EXPECT_EQ(FieldNames(*registry.Find("derived.Base")), (std::vector<std::string>{"size", "label"}));

    Leaf component;
    // Leaf declares no size itself; the entry comes from Base and still has to reach the right
    // member of a Leaf object.
    leaf->FindField("size")->write(component, 42, NoPaths());
    EXPECT_EQ(component.size, 42) << "an inherited field writes the base's member";
    leaf->FindMessage("Show")->call(component, "it");
    EXPECT_EQ(component.shown, "base it");
    leaf->FindMessage("Hide")->call(component, "it");
    EXPECT_EQ(component.shown, "middle hides it") << "the nearer type's message takes the base's place";

    // Taking the place of an inherited message is allowed, but adding the same name twice to one
    // type throws.
    EXPECT_THROW(registry.AddMessage(typeid(Middle), ComponentRegistry::MakeMessage("Hide", &Middle::Hide)),
                 engine::Exception)
        << "a type's own message still registers once";
}

}  // namespace
