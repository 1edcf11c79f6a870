#include "platform/scene/SceneDocument.h"

#include <algorithm>
#include <limits>
#include <sstream>
#include <unordered_map>

#include "platform/core/Exception.h"
#include "platform/core/Log.h"
#include "platform/files/InputFile.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/World.h"

namespace engine {

namespace {

// Paths within one document: the first segment names one of the document's roots.
class DocumentPaths final : public ReferenceResolver {
public:
    DocumentPaths(const std::vector<SceneObject*>& roots, const DocumentScope* scope)
        : m_roots(roots), m_scope(scope) {}

    const DocumentScope* Scope() const override { return m_scope; }

    SceneObject* ObjectAt(std::string_view path) const override {
        const size_t slash = path.find('/');
        const std::string_view rootName = path.substr(0, slash);
        for (SceneObject* root : m_roots) {
            if (root->GetName() == rootName) {
                return slash == std::string_view::npos ? root : root->Find(path.substr(slash + 1));
            }
        }
        return nullptr;
    }

    std::string PathOf(const SceneObject& object) const override {
        std::string path = object.GetName();
        for (const SceneObject* node = &object; node != nullptr; node = node->Parent()) {
            if (std::find(m_roots.begin(), m_roots.end(), node) != m_roots.end()) {
                return path;
            }
            if (node->Parent() != nullptr) {
                path = node->Parent()->GetName() + "/" + path;
            }
        }
        return object.Path();
    }

private:
    const std::vector<SceneObject*>& m_roots;
    const DocumentScope* m_scope;
};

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
    FieldResolver(const ReferenceResolver& document, const PendingFields& pending, const std::string& field)
        : m_document(document), m_pending(pending), m_field(field) {}

    SceneObject* ObjectAt(std::string_view path) const override { return m_document.ObjectAt(path); }
    std::string PathOf(const SceneObject& object) const override { return m_document.PathOf(object); }
    const DocumentScope* Scope() const override { return m_document.Scope(); }
    void ReportUnresolved(const std::string& what) const override {
        Log::Warning("scene document: '" + m_pending.type->name + "' on '" + m_pending.objectPath + "' field '" +
                     m_field + "': " + what + "; the field stays empty");
    }

private:
    const ReferenceResolver& m_document;
    const PendingFields& m_pending;
    const std::string& m_field;
};

[[noreturn]] void FailMember(const char* key, const std::string& where, const char* shape) {
    throw Exception("scene document: \"" + std::string(key) + "\" of " + where + " must be " + shape);
}

// The array `key` of an object, or an empty one; a reference into the document, never a copy.
// `where` names the object in an error.
const nlohmann::json& Member(const nlohmann::json& object, const char* key, const std::string& where) {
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
    if (!found->is_number_integer() || *found < std::numeric_limits<int>::min() ||
        *found > std::numeric_limits<int>::max()) {
        FailMember(key, where, "a whole number");
    }
    return found->get<int>();
}

std::string Quoted(const std::string& path) {
    return "'" + path + "'";
}

class SceneBuilder {
public:
    SceneBuilder(World& world, const DocumentScope* scope) : m_world(world), m_scope(scope) {}

    std::vector<SceneObject*> Build(const nlohmann::json& document, SceneObject* parent) {
        if (!document.is_object() || !document.contains("objects") || !document["objects"].is_array()) {
            throw Exception("scene document: expected an object with an \"objects\" array");
        }
        try {
            for (const nlohmann::json& description : document["objects"]) {
                BuildRoot(description, parent);
            }
            const DocumentPaths paths(m_roots, m_scope);
            for (const PendingFields& pending : m_fields) {
                ApplyFields(pending, paths);
            }
        } catch (...) {
            for (SceneObject* root : m_roots) {
                m_world.Destroy(*root);
            }
            throw;
        }
        for (size_t i = 0; i < m_roots.size(); ++i) {
            m_roots[i]->SetActive(m_activeFlags[i]);
        }
        return m_roots;
    }

private:
    void BuildRoot(const nlohmann::json& description, SceneObject* parent) {
        RequireObject(description, parent);
        SceneObject& object = m_world.CreateObject(Text(description, "name", Unnamed(parent)), parent);
        m_roots.push_back(&object);
        // A root of the document stays inactive until every field of every object is set.
        m_activeFlags.push_back(Flag(description, "active", true, Quoted(object.Path())));
        object.SetActive(false);
        Fill(object, description);
    }

    void BuildChild(const nlohmann::json& description, SceneObject& parent) {
        RequireObject(description, &parent);
        SceneObject& object = m_world.CreateObject(Text(description, "name", Unnamed(&parent)), &parent);
        object.SetActive(Flag(description, "active", true, Quoted(object.Path())));
        Fill(object, description);
    }

    void Fill(SceneObject& object, const nlohmann::json& description) {
        const std::string where = Quoted(object.Path());
        object.SetLayer(WholeNumber(description, "layer", where));
        AddComponents(object, description);
        for (const nlohmann::json& child : Member(description, "children", where)) {
            BuildChild(child, object);
        }
    }

    static std::string Unnamed(const SceneObject* parent) {
        return parent == nullptr ? std::string("an object") : "an object below " + Quoted(parent->Path());
    }

    static void RequireObject(const nlohmann::json& description, const SceneObject* parent) {
        if (!description.is_object()) {
            throw Exception("scene document: every object must be a JSON object" +
                            (parent == nullptr ? std::string() : " (below '" + parent->Path() + "')"));
        }
    }

    void AddComponents(SceneObject& object, const nlohmann::json& description) {
        size_t number = 0;
        for (const nlohmann::json& component : Member(description, "components", Quoted(object.Path()))) {
            const std::string where =
                "component " + std::to_string(++number) + " on " + Quoted(object.Path());
            if (!component.is_object()) {
                throw Exception("scene document: " + where + " must be a JSON object");
            }
            const std::string typeName = Text(component, "type", where);
            const ComponentRegistry::Type* type = ComponentRegistry::Instance().Find(typeName);
            if (type == nullptr) {
                throw Exception("scene document: unknown component type '" + typeName + "' on '" + object.Path() + "'");
            }
            Component& added = object.AddComponent(type->create());
            if (component.contains("fields")) {
                m_fields.push_back({&added, type, &component["fields"], object.Path()});
            }
        }
    }

    static void ApplyFields(const PendingFields& pending, const ReferenceResolver& paths) {
        if (!pending.fields->is_object()) {
            throw Exception("scene document: the fields of '" + pending.type->name + "' on '" + pending.objectPath +
                            "' must be an object");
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
                throw Exception("scene document: '" + pending.type->name + "' on '" + pending.objectPath +
                                "': " + error.what());
            }
        }
    }

    World& m_world;
    const DocumentScope* m_scope;
    std::vector<SceneObject*> m_roots;
    std::vector<bool> m_activeFlags;
    std::vector<PendingFields> m_fields;
};

nlohmann::json WriteObject(const SceneObject& object, const ReferenceResolver& paths) {
    nlohmann::json components = nlohmann::json::array();
    for (size_t i = 0; i < object.ComponentCount(); ++i) {
        const Component& component = object.ComponentAt(i);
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
    return {{"name", object.GetName()},
            {"active", object.ActiveSelf()},
            {"layer", object.Layer()},
            {"components", std::move(components)},
            {"children", std::move(children)}};
}

}  // namespace

std::vector<SceneObject*> SceneDocument::Instantiate(World& world, const nlohmann::json& document, SceneObject* parent,
                                                     const DocumentScope* scope) {
    return SceneBuilder(world, scope).Build(document, parent);
}

std::vector<SceneObject*> SceneDocument::InstantiateFile(World& world, const std::filesystem::path& file,
                                                         SceneObject* parent) {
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
    world.UnloadScene();
    return InstantiateFile(world, file);
}

nlohmann::json SceneDocument::Write(const std::vector<SceneObject*>& roots, const DocumentScope* scope) {
    const DocumentPaths paths(roots, scope);
    nlohmann::json objects = nlohmann::json::array();
    for (const SceneObject* root : roots) {
        objects.push_back(WriteObject(*root, paths));
    }
    return {{"objects", std::move(objects)}};
}

}  // namespace engine
