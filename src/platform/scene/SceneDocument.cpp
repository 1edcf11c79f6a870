/*
 * Turns JSON documents into live objects and live objects back into JSON. Building runs in passes:
 * the object tree is created under inactive roots while the field blocks are only queued, then the
 * fields are written, when every path in the document can be resolved, and last the roots get
 * their own active flags. Writing is one recursive walk over objects, components and children.
 * Copying a live object joins the two: it writes the object, then builds from the result, and one
 * table of outside objects shared by both halves carries the references that leave the subtree.
 */
#include "platform/scene/SceneDocument.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <sstream>
#include <unordered_map>

#include "platform/core/Exception.h"
#include "platform/core/Log.h"
#include "platform/files/InputFile.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/MathJson.h"
#include "platform/scene/RectTransform.h"
#include "platform/scene/World.h"

namespace engine {

namespace {

// Objects outside a copied subtree that its fields refer to, by number: a path "MARKER/N" names
// the N-th. The marker is the subtree root's name with an '@' added, so no path inside the
// subtree (they all start with the root's name) is taken for one.
class OutsideObjects {
public:
    explicit OutsideObjects(std::string marker) : m_marker(std::move(marker)) {}

    const std::string& Marker() const { return m_marker; }
    // Gives the same path for the same object however often it is asked. A search that finds
    // nothing yields an index equal to the size, which is the place push_back then fills: with the
    // marker "Lamp@" the first outside object is "Lamp@/0" and the second "Lamp@/1".
    std::string Key(SceneObject& object) {
        const auto found = std::find(m_objects.begin(), m_objects.end(), &object);
        const size_t index = static_cast<size_t>(found - m_objects.begin());
        if (found == m_objects.end()) {
            m_objects.push_back(&object);
        }
        return m_marker + "/" + std::to_string(index);
    }
    // The text must be a number to its last character. "1" names the second object, while
    // "1/Mask", an empty text, a number too large for size_t and an index past the end all give
    // null.
    SceneObject* ObjectAt(std::string_view number) const {
        size_t index = 0;
        const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), index);
        const bool whole = error == std::errc() && end == number.data() + number.size();
        return whole && index < m_objects.size() ? m_objects[index] : nullptr;
    }

    // Finds or appends like Key, but in a list of its own, so key 0 here and "/0" there are
    // unrelated. A key means something only to the table that gave it out.
    std::size_t Keep(Object& object) {
        const auto found = std::find(m_kept.begin(), m_kept.end(), &object);
        if (found != m_kept.end()) {
            return static_cast<std::size_t>(found - m_kept.begin());
        }
        m_kept.push_back(&object);
        return m_kept.size() - 1;
    }
    Object* Kept(std::size_t key) const { return key < m_kept.size() ? m_kept[key] : nullptr; }

private:
    std::string m_marker;
    // Neither list owns its objects. The pointers have to stay valid from the writing of a
    // document until its fields have been read back.
    std::vector<SceneObject*> m_objects;
    std::vector<Object*> m_kept;  // assets and other objects outside the scene
};

// Paths within one document: the first segment names one of the document's roots. With a table of
// outside objects, a reference out of the document is kept as the same object; without one it is
// written as the object's path in the world.
class DocumentPaths final : public ReferenceResolver {
public:
    // The roots are held by reference, so the vector must outlive this resolver, and roots added
    // to it later are seen as well.
    DocumentPaths(const std::vector<SceneObject*>& roots, const DocumentScope* scope,
                  OutsideObjects* outside = nullptr)
        : m_roots(roots), m_scope(scope), m_outside(outside) {}

    const DocumentScope* Scope() const override { return m_scope; }

    // The first root with the right name decides. If two roots are named "Panel", "Panel/Title" is
    // searched below the first one only, and gives null when that one has no such child.
    SceneObject* ObjectAt(std::string_view path) const override {
        const size_t slash = path.find('/');
        const std::string_view rootName = path.substr(0, slash);
        // The marker needs a slash and a number behind it; a bare marker is looked up among the
        // roots like any other name.
        if (m_outside != nullptr && rootName == m_outside->Marker() && slash != std::string_view::npos) {
            return m_outside->ObjectAt(path.substr(slash + 1));
        }
        for (SceneObject* root : m_roots) {
            if (root->GetName() == rootName) {
                return slash == std::string_view::npos ? root : root->Find(path.substr(slash + 1));
            }
        }
        return nullptr;
    }

    // Climbs from the object and puts each parent's name in front until it meets one of the roots,
    // so the path starts at that root and not at the top of the world. With "GlobalCanvas" as the
    // root, its child gives "GlobalCanvas/Mask" even if "GlobalUI" lies above.
    std::string PathOf(const SceneObject& object) const override {
        std::string path = object.GetName();
        for (const SceneObject* node = &object; node != nullptr; node = node->Parent()) {
            // Tested before the parent's name is added, otherwise the path would begin one level
            // too high and ObjectAt would not find its first segment among the roots.
            if (std::find(m_roots.begin(), m_roots.end(), node) != m_roots.end()) {
                return path;
            }
            if (node->Parent() != nullptr) {
                path = node->Parent()->GetName() + "/" + path;
            }
        }
        return m_outside != nullptr ? m_outside->Key(const_cast<SceneObject&>(object)) : object.Path();
    }

    std::optional<std::size_t> Keep(Object& object) const override {
        return m_outside != nullptr ? std::optional(m_outside->Keep(object)) : std::nullopt;
    }
    Object* Kept(std::size_t key) const override { return m_outside != nullptr ? m_outside->Kept(key) : nullptr; }

private:
    const std::vector<SceneObject*>& m_roots;
    const DocumentScope* m_scope;
    OutsideObjects* m_outside;
};

// A "fields" block waiting for the whole tree to exist. `fields` points into the JSON document,
// which must therefore stay unchanged until Build has applied it; the path is a copy, ready for
// messages.
struct PendingFields {
    Component* component;
    const ComponentRegistry::Type* type;
    const nlohmann::json* fields;
    std::string objectPath;
};

// The resolver while one field of one component is read: reports what it cannot resolve as a
// warning naming the component, its object and the field.
class FieldResolver final : public ReferenceResolver {
public:
    // Keeps references only, so it must not outlive the loop step in ApplyFields that creates it.
    // Everything but the report is passed on to the document's resolver.
    FieldResolver(const ReferenceResolver& document, const PendingFields& pending, const std::string& field)
        : m_document(document), m_pending(pending), m_field(field) {}

    SceneObject* ObjectAt(std::string_view path) const override { return m_document.ObjectAt(path); }
    std::string PathOf(const SceneObject& object) const override { return m_document.PathOf(object); }
    const DocumentScope* Scope() const override { return m_document.Scope(); }
    std::optional<std::size_t> Keep(Object& object) const override { return m_document.Keep(object); }
    Object* Kept(std::size_t key) const override { return m_document.Kept(key); }
    // Logs instead of throwing, so an unresolved reference does not undo the build, unlike an
    // unknown field or a value that cannot be read.
    void ReportUnresolved(const std::string& what) const override {
        Log::Warning("scene document: '" + m_pending.type->name + "' on '" + m_pending.objectPath + "' field '" +
                     m_field + "': " + what + "; the field stays empty");
    }

private:
    const ReferenceResolver& m_document;
    const PendingFields& m_pending;
    const std::string& m_field;
};

// Does not return, so the code after a kind check can read the value as the kind it asked for.
[[noreturn]] void FailMember(const char* key, const std::string& where, const char* shape) {
    throw Exception("scene document: \"" + std::string(key) + "\" of " + where + " must be " + shape);
}

// The array `key` of an object, or an empty one; a reference into the document, never a copy.
// `where` names the object in an error.
const nlohmann::json& Member(const nlohmann::json& object, const char* key, const std::string& where) {
    // Static because the function returns a reference, which has to stay valid after the call when
    // the member is absent.
    static const nlohmann::json empty = nlohmann::json::array();
    const auto found = object.find(key);
    if (found == object.end()) {
        return empty;
    }
    if (!found->is_array()) {
        FailMember(key, where, "an array");
    }
    return *found;
}

// The member `key` of an object, or a default when it is absent (empty, `fallback`, 0); a member
// of another kind is an error naming it and `where` it is.
std::string Text(const nlohmann::json& object, const char* key, const std::string& where) {
    // Only an absent member gives the default. A member that is present but null is not a string
    // and is refused.
    const auto found = object.find(key);
    if (found != object.end() && !found->is_string()) {
        FailMember(key, where, "a text");
    }
    return found == object.end() ? std::string() : found->get<std::string>();
}

bool Flag(const nlohmann::json& object, const char* key, bool fallback, const std::string& where) {
    const auto found = object.find(key);
    if (found != object.end() && !found->is_boolean()) {
        FailMember(key, where, "true or false");
    }
    return found == object.end() ? fallback : found->get<bool>();
}

int WholeNumber(const nlohmann::json& object, const char* key, const std::string& where) {
    const auto found = object.find(key);
    if (found == object.end()) {
        return 0;
    }
    // The range is tested while the value is still JSON, because get<int>() would narrow it
    // without a word: 2147483648 is refused here. So is 1.0, which the parser stores as a
    // floating-point number.
    if (!found->is_number_integer() || *found < std::numeric_limits<int>::min() ||
        *found > std::numeric_limits<int>::max()) {
        FailMember(key, where, "a whole number");
    }
    return found->get<int>();
}

std::string Quoted(const std::string& path) {
    return "'" + path + "'";
}

// Holds the state of a single build. The lists are not cleared, so a second Build on the same
// builder would return the first one's roots again and apply its fields once more.
class SceneBuilder {
public:
    SceneBuilder(World& world, const DocumentScope* scope, OutsideObjects* outside = nullptr)
        : m_world(world), m_scope(scope), m_outside(outside) {}

    std::vector<SceneObject*> Build(const nlohmann::json& document, SceneObject* parent) {
        // The tests depend on their order: reading a key from a const JSON value requires that the
        // value is an object and has that key.
        if (!document.is_object() || !document.contains("objects") || !document["objects"].is_array()) {
            throw Exception("scene document: expected an object with an \"objects\" array");
        }
        try {
            for (const nlohmann::json& description : document["objects"]) {
                BuildRoot(description, parent);
            }
            // Made only after all roots exist, so a field of the first object may refer to the
            // last one in the document.
            const DocumentPaths paths(m_roots, m_scope, m_outside);
            for (const PendingFields& pending : m_fields) {
                ApplyFields(pending, paths);
            }
        } catch (...) {
            // Destroying the roots covers everything built, because children are created below a
            // root and a root is listed before its contents are read. The error then goes on to
            // the caller unchanged.
            for (SceneObject* root : m_roots) {
                m_world.Destroy(*root);
            }
            throw;
        }
        // Both lists were filled in step, so index i is the same root in each. A root whose flag
        // is false is inactive already, and SetActive returns at once for it.
        for (size_t i = 0; i < m_roots.size(); ++i) {
            m_roots[i]->SetActive(m_activeFlags[i]);
        }
        return m_roots;
    }

private:
    void BuildRoot(const nlohmann::json& description, SceneObject* parent) {
        RequireObject(description, parent);
        SceneObject& object = m_world.CreateObject(Text(description, "name", Unnamed(parent)), parent);
        // Listed before the next line can throw on a bad "active" member, so that Build also
        // destroys a root that failed this early.
        m_roots.push_back(&object);
        // A root of the document stays inactive until every field of every object is set.
        m_activeFlags.push_back(Flag(description, "active", true, Quoted(object.Path())));
        object.SetActive(false);
        Fill(object, description);
    }

    void BuildChild(const nlohmann::json& description, SceneObject& parent) {
        RequireObject(description, &parent);
        SceneObject& object = m_world.CreateObject(Text(description, "name", Unnamed(&parent)), &parent);
        // A child takes its own flag right away. Its root is still inactive, and activity in the
        // hierarchy needs every ancestor active, so a true flag has no effect until Build switches
        // the root on.
        object.SetActive(Flag(description, "active", true, Quoted(object.Path())));
        Fill(object, description);
    }

    void Fill(SceneObject& object, const nlohmann::json& description) {
        const std::string where = Quoted(object.Path());
        object.SetLayer(WholeNumber(description, "layer", where));
        // Placement comes before the components because AddRectTransform replaces the object's
        // Transform; a component that had already taken a pointer to the old one would be left
        // with a dangling pointer.
        ReadPlacement(object, description, where);
        AddComponents(object, description);
        for (const nlohmann::json& child : Member(description, "children", where)) {
            BuildChild(child, object);
        }
    }

    static void ReadPlacement(SceneObject& object, const nlohmann::json& description,
                              const std::string& where) {
        // Both blocks are fetched outside the try, since a wrong kind is reported by FailMember
        // with the object's name already in it. The readers' own errors lack that name and get it
        // in the catch.
        const nlohmann::json* rect = Block(description, "rect", where);
        const nlohmann::json* transform = Block(description, "transform", where);
        try {
            if (rect != nullptr) {
                // A new rect keeps the object where it was; one read from a document starts at its
                // anchors, so a block that leaves anchoredPosition out means 0.
                RectTransform& placed = object.AddRectTransform();
                placed.SetAnchoredPosition3D(Vector3(0.0f));
                ReadRect(placed, *rect);
            }
            if (transform != nullptr) {
                // GetTransform is called after the rect was added, so rotation and scale go to the
                // transform the object keeps. With a "rect" block, "position" is not accepted
                // here.
                ReadTransform(object.GetTransform(), *transform, rect == nullptr);
            }
        } catch (const std::exception& error) {
            throw Exception("scene document: the placement of " + where + ": " + error.what());
        }
    }

    static const nlohmann::json* Block(const nlohmann::json& description, const char* key,
                                       const std::string& where) {
        const auto found = description.find(key);
        if (found == description.end()) {
            return nullptr;
        }
        if (!found->is_object()) {
            FailMember(key, where, "an object");
        }
        return &*found;
    }

    // A key that is left out keeps the value the rect already has, and an unknown key is an error,
    // so a misspelt name does not pass unnoticed.
    static void ReadRect(RectTransform& rect, const nlohmann::json& block) {
        for (const auto& [key, value] : block.items()) {
            if (key == "anchorMin") {
                rect.SetAnchorMin(MathJson<Vector2>::Read(value));
            } else if (key == "anchorMax") {
                rect.SetAnchorMax(MathJson<Vector2>::Read(value));
            } else if (key == "pivot") {
                rect.SetPivot(MathJson<Vector2>::Read(value));
            } else if (key == "sizeDelta") {
                rect.SetSizeDelta(MathJson<Vector2>::Read(value));
            } else if (key == "anchoredPosition") {
                // Three numbers set z as well, any other value is read as a Vector2 with z 0: [10,
                // 20] becomes (10, 20, 0).
                rect.SetAnchoredPosition3D(value.is_array() && value.size() == 3
                                               ? MathJson<Vector3>::Read(value)
                                               : Vector3(MathJson<Vector2>::Read(value), 0.0f));
            } else {
                throw Exception("\"rect\" has no member '" + key + "'");
            }
        }
    }

    // Without a "rect" block, "position" is the local position, also of an object that has a
    // RectTransform because its parent has one.
    static void ReadTransform(Transform& transform, const nlohmann::json& block, bool takesPosition) {
        // Checked up front because the keys are walked in sorted order, not in the order of the
        // file: "euler" would be applied first and "rotation" would then replace it silently.
        if (block.contains("rotation") && block.contains("euler")) {
            throw Exception("\"transform\" takes \"rotation\" or \"euler\", not both");
        }
        for (const auto& [key, value] : block.items()) {
            if (key == "position" && takesPosition) {
                transform.SetLocalPosition(MathJson<Vector3>::Read(value));
            } else if (key == "rotation") {
                transform.SetLocalRotation(MathJson<Quaternion>::Read(value));
            } else if (key == "euler") {
                transform.SetLocalEulerAngles(MathJson<Vector3>::Read(value));
            } else if (key == "scale") {
                transform.SetLocalScale(MathJson<Vector3>::Read(value));
            } else {
                // A "position" next to a "rect" block also ends here, and the message then points
                // to the member to use instead.
                throw Exception(
                    "\"transform\" has no member '" + key + "'" +
                    (key == "position" ? " (a rect object's position is rect.anchoredPosition)" : ""));
            }
        }
    }

    // Describes an object whose name is not known yet, for an error about the "name" member
    // itself.
    static std::string Unnamed(const SceneObject* parent) {
        return parent == nullptr ? std::string("an object") : "an object below " + Quoted(parent->Path());
    }

    // Has to run before any member is read. Looking up a key in a JSON value that is not an object
    // finds nothing, so a stray text or number would otherwise become an object made of defaults.
    static void RequireObject(const nlohmann::json& description, const SceneObject* parent) {
        if (!description.is_object()) {
            throw Exception("scene document: every object must be a JSON object" +
                            (parent == nullptr ? std::string() : " (below '" + parent->Path() + "')"));
        }
    }

    void AddComponents(SceneObject& object, const nlohmann::json& description) {
        size_t number = 0;
        for (const nlohmann::json& component : Member(description, "components", Quoted(object.Path()))) {
            // Counted from 1, so the first entry reads "component 1 on 'GameMain'". The number is
            // needed because the type may be the very thing that is missing or wrong.
            const std::string where =
                "component " + std::to_string(++number) + " on " + Quoted(object.Path());
            if (!component.is_object()) {
                throw Exception("scene document: " + where + " must be a JSON object");
            }
            const std::string typeName = Text(component, "type", where);
            const ComponentRegistry::Type* type = ComponentRegistry::Instance().Find(typeName);
            if (type == nullptr) {
                throw Exception("scene document: unknown component type '" + typeName + "' on '" +
                                object.Path() + "'");
            }
            Component& added = object.AddComponent(type->create());
            // A component without "fields" keeps the values its create function gave it. The
            // others are queued, because their references may name objects that are not built yet.
            if (component.contains("fields")) {
                m_fields.push_back({&added, type, &component["fields"], object.Path()});
            }
        }
    }

    // Writes the fields named in the block and leaves the others as created. They are applied in
    // sorted order of their names, so a field's writer cannot count on the order in the file.
    static void ApplyFields(const PendingFields& pending, const ReferenceResolver& paths) {
        if (!pending.fields->is_object()) {
            throw Exception("scene document: the fields of '" + pending.type->name + "' on '" +
                            pending.objectPath + "' must be an object");
        }
        for (const auto& [name, value] : pending.fields->items()) {
            const ComponentRegistry::Field* field = pending.type->FindField(name);
            if (field == nullptr) {
                throw Exception("scene document: '" + pending.type->name + "' on '" + pending.objectPath +
                                "' has no field '" + name + "'");
            }
            const FieldResolver resolver(paths, pending, name);
            try {
                field->write(*pending.component, value, resolver);
            } catch (const std::exception& error) {
                // Wraps whatever standard exception the field's writer throws, so the caller sees
                // one exception type that names the component and its object.
                throw Exception("scene document: '" + pending.type->name + "' on '" + pending.objectPath +
                                "': " + error.what());
            }
        }
    }

    World& m_world;
    const DocumentScope* m_scope;
    OutsideObjects* m_outside;
    std::vector<SceneObject*> m_roots;
    std::vector<bool> m_activeFlags;
    std::vector<PendingFields> m_fields;
};

// Writes all five members, default or not. A z of 0 is left out of the position and ReadRect puts
// it back: (10, 20, 0) is written as [10, 20], and (10, 20, 5) as [10, 20, 5].
nlohmann::json WriteRect(const RectTransform& rect) {
    const Vector3 position = rect.AnchoredPosition3D();
    return {{"anchorMin", MathJson<Vector2>::Write(rect.AnchorMin())},
            {"anchorMax", MathJson<Vector2>::Write(rect.AnchorMax())},
            {"pivot", MathJson<Vector2>::Write(rect.Pivot())},
            {"anchoredPosition", position.z == 0.0f ? MathJson<Vector2>::Write(Vector2(position))
                                                    : MathJson<Vector3>::Write(position)},
            {"sizeDelta", MathJson<Vector2>::Write(rect.SizeDelta())}};
}

// Only what differs from the identity, so an object that was never moved has no block.
nlohmann::json WriteTransform(const Transform& transform) {
    nlohmann::json block = nlohmann::json::object();
    // A rect's position is already in its anchoredPosition, and ReadTransform refuses "position"
    // next to a "rect" block, so writing it would make a document that cannot be read back.
    if (!transform.IsRect() && transform.LocalPosition() != Vector3(0.0f)) {
        block["position"] = MathJson<Vector3>::Write(transform.LocalPosition());
    }
    // The constructor takes w first, while the document lists x, y, z, w. Only "rotation" is
    // written, never "euler", which keeps clear of the check against having both.
    if (transform.LocalRotation() != Quaternion(1.0f, 0.0f, 0.0f, 0.0f)) {
        block["rotation"] = MathJson<Quaternion>::Write(transform.LocalRotation());
    }
    if (transform.LocalScale() != Vector3(1.0f)) {
        block["scale"] = MathJson<Vector3>::Write(transform.LocalScale());
    }
    return block;
}

void WritePlacement(const SceneObject& object, nlohmann::json& written) {
    if (const RectTransform* rect = object.GetRectTransform()) {
        written["rect"] = WriteRect(*rect);
    }
    if (nlohmann::json transform = WriteTransform(object.GetTransform()); !transform.empty()) {
        written["transform"] = std::move(transform);
    }
}

nlohmann::json WriteObject(const SceneObject& object, const ReferenceResolver& paths) {
    nlohmann::json components = nlohmann::json::array();
    for (size_t i = 0; i < object.ComponentCount(); ++i) {
        const Component& component = object.ComponentAt(i);
        // typeid of a reference to a polymorphic object gives its actual class, so a derived
        // component is looked up as itself. One that is not registered is left out, as it has
        // neither a type name nor fields to write.
        const ComponentRegistry::Type* type = ComponentRegistry::Instance().Find(typeid(component));
        if (type == nullptr) {
            continue;
        }
        nlohmann::json fields = nlohmann::json::object();
        for (const ComponentRegistry::Field& field : type->fields) {
            fields[field.name] = field.read(component, paths);
        }
        components.push_back({{"type", type->name}, {"fields", std::move(fields)}});
    }
    nlohmann::json children = nlohmann::json::array();
    for (size_t i = 0; i < object.ChildCount(); ++i) {
        children.push_back(WriteObject(object.Child(i), paths));
    }
    // The object's own flag is written, not its activity in the hierarchy: a child with its flag
    // on below an inactive parent is written as active and comes on with the parent after loading.
    nlohmann::json written = {{"name", object.GetName()},
                              {"active", object.ActiveSelf()},
                              {"layer", object.Layer()},
                              {"components", std::move(components)},
                              {"children", std::move(children)}};
    WritePlacement(object, written);
    return written;
}

}  // namespace

std::vector<SceneObject*> SceneDocument::Instantiate(World& world, const nlohmann::json& document, SceneObject* parent,
                                                     const DocumentScope* scope) {
    return SceneBuilder(world, scope).Build(document, parent);
}

std::vector<SceneObject*> SceneDocument::InstantiateFile(World& world, const std::filesystem::path& file,
                                                         SceneObject* parent) {
    // Reading, parsing and building fail separately, and each error is given the file here, since
    // the steps below know only text or JSON.
    Outcome<std::string> text = InputFile::ReadText(file);
    if (!text.IsSuccess()) {
        throw Exception("scene " + text.GetError());
    }
    nlohmann::json document;
    try {
        document = nlohmann::json::parse(text.GetValue());
    } catch (const nlohmann::json::exception& error) {  // a syntax error, or a number beyond a double
        throw Exception("scene '" + file.string() + "': malformed JSON: " + error.what());
    }
    try {
        return Instantiate(world, document, parent);
    } catch (const std::exception& error) {
        throw Exception("scene '" + file.string() + "': " + error.what());
    }
}

std::vector<SceneObject*> SceneDocument::LoadScene(World& world, const std::filesystem::path& file) {
    // Comes before the build, as it destroys the roots that are not kept across scenes and would
    // otherwise take the new ones too. It also comes before the file is read, so a file that fails
    // to load does not bring the old scene back.
    world.UnloadScene();
    return InstantiateFile(world, file);
}

// Say "Lamp" lies below "Room". A field that refers to its child is written as "Lamp/Bulb" and
// resolves below the copy, because Build looks among its own new roots. A field that refers to
// "Room/Door" is written as "Lamp@/0", and the table gives back the door itself.
SceneObject& SceneDocument::Instantiate(const SceneObject& original, SceneObject* parent) {
    OutsideObjects outside(original.GetName() + "@");
    // The cast only fits the pointer to the list's type; writing the document does not change the
    // original.
    const std::vector<SceneObject*> roots{const_cast<SceneObject*>(&original)};
    const nlohmann::json document = {{"objects", {WriteObject(original, DocumentPaths(roots, nullptr, &outside))}}};
    // One object was written, so there is exactly one root to return; a failed build throws before
    // front() is reached.
    return *SceneBuilder(original.GetWorld(), nullptr, &outside).Build(document, parent).front();
}

// There is no table here, so a reference to something outside these roots is written as its world
// path. It resolves on loading only if its first segment names one of the document's roots.
nlohmann::json SceneDocument::Write(const std::vector<SceneObject*>& roots, const DocumentScope* scope) {
    const DocumentPaths paths(roots, scope);
    nlohmann::json objects = nlohmann::json::array();
    for (const SceneObject* root : roots) {
        objects.push_back(WriteObject(*root, paths));
    }
    return {{"objects", std::move(objects)}};
}

}  // namespace engine
