#pragma once

#include <filesystem>
#include <vector>

#include <nlohmann/json.hpp>

namespace engine {

class DocumentScope;
class SceneObject;
class World;

// Scenes and templates as JSON documents: a tree of objects, each with its components and their
// public fields by name (see ComponentRegistry):
//   {"objects": [{"name": "GameMain", "active": true, "layer": 0,
//                 "components": [{"type": "GameMain", "fields": {"m_ShowIp": false}}],
//                 "children": [ ... ]}]}
// An object may have a "transform" block (local "position", "rotation" [x, y, z, w] or "euler"
// degrees, "scale") and a "rect" block, which gives it a RectTransform ("anchorMin", "anchorMax",
// "pivot", "anchoredPosition" of 2 or 3 numbers, "sizeDelta"); with a "rect" block the position is
// its anchoredPosition. An object without one below a RectTransform gets a RectTransform of the
// default anchors, pivot and size too (SceneObject::GetTransform), at its anchors or at the local
// "position" its "transform" block gives. References between objects are paths within the document
// ("GlobalUI/GlobalCanvas/Mask"); references to assets resolve against the document's scope (see
// DocumentScope and the asset layer's AssetReference.h). Main thread only.
class SceneDocument {
public:
    // Builds the document's objects (below `parent`, or as roots). All objects and fields are in
    // place before the first Awake runs. A malformed document, an unknown component type or field,
    // a value of the wrong shape, or a number its field's type cannot hold (NaN, an infinity,
    // 2147483648 for an int32_t or an enum, 1e39 for a float) throws engine::Exception naming the
    // object, and leaves nothing behind in the world. A well-formed reference that names nothing in `scope` leaves its field
    // empty, with a warning in the log naming the object, the component, the field and the target.
    static std::vector<SceneObject*> Instantiate(World& world, const nlohmann::json& document,
                                                 SceneObject* parent = nullptr, const DocumentScope* scope = nullptr);
    // Reads the file and instantiates it; errors name the file.
    static std::vector<SceneObject*> InstantiateFile(World& world, const std::filesystem::path& file,
                                                     SceneObject* parent = nullptr);
    // Replaces the loaded scene: every root not kept across scenes is destroyed at the end of the
    // frame, then the file's objects are built.
    static std::vector<SceneObject*> LoadScene(World& world, const std::filesystem::path& file);

    // A copy of a live object and its subtree below `parent` (or as a root), built through its
    // document: registered components only, placement, names, active flags and layers as they are.
    // References to objects and components inside the subtree point at their copies; references
    // to anything outside it stay as they were.
    static SceneObject& Instantiate(const SceneObject& original, SceneObject* parent = nullptr);

    // The document of these objects and everything below them, registered components only;
    // references to assets are written relative to `scope` (see AssetReference.h).
    static nlohmann::json Write(const std::vector<SceneObject*>& roots, const DocumentScope* scope = nullptr);
};

}  // namespace engine
