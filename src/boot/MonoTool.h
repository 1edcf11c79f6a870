#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ComponentRegistry.h"
#include "platform/Component.h"
#include "platform/SceneObject.h"

namespace KSN {

// The folders and fixed names every subsystem takes its paths from, and two small scene-object
// helpers. Each path is worked out on its first call from the running world's application and
// stored for the life of the process (an empty result is stored like any other). Main thread.
class MonoTool {
public:
    static inline bool isLoadAssetBundleManifest = false;

    // "android", "ios", "windows" or "mac"; "android" in the editor and on other platforms.
    static std::string GetRuntimePlatformName();
    // The resource root in the writable data folder, ending in "/" (empty on a macOS player).
    static const std::string& GetPersistentPath();
    // The root of the resources shipped in the package, ending in "/".
    static const std::string& GetDataPath();
    // Prefix that turns GetPersistentPath() or GetDataPath() into a loadable address; absent on
    // players other than Android and iOS (callers join an absent header as empty text).
    static std::optional<std::string> GetDataPathHeader();
    static std::string GetWebRequestDataPathHeader() { return "file://"; }
    static std::optional<std::string> GetWWWDataPathHeader();
    static const std::string& GetBuildPath();
    static const std::string& GetBuildStreamingAssetsPath();
    // Folder of the CSV tables when running in the editor.
    static const std::string& GetDevelopTablePath();
    static const std::string& GetBackDownloadFlag() { return m_ksn_www_ksn_flag; }
    static const std::string& GetBackDownloadFileName() { return m_BackDownloadName; }
    static const std::string& GetAssetbundleSuffix() { return m_AssetbundleSuffix; }

    // Sets the layer named `layerName` (no layer when the name is unknown) on the root and, when
    // `withChildren`, on every descendant, inactive ones included.
    static void SetLayer(engine::SceneObject& gameObjectRoot, bool withChildren, std::string_view layerName);

    // Attaches a new component of type T (or of the registered type named `typeName`) to the
    // object that owns `go`; null when `go` is absent (or the type is unknown).
    template <class T>
        requires std::derived_from<T, engine::Component>
    static T* AddComponent(const engine::Component* go) {
        return go == nullptr ? nullptr : &go->GetSceneObject().AddComponent<T>();
    }
    static engine::Component* AddComponent(const engine::Component* go, std::string_view typeName);

    static inline std::string m_ksn_www_ksn_flag = "ksn_www_ksn";
    static inline std::string m_BackDownloadName = "downloadfilelist.json";
    static inline std::string m_AssetbundleSuffix = ".jpg";

private:
    static inline std::optional<std::string> m_DataPath;
    static inline std::optional<std::string> m_PersistentPath;
    static inline std::optional<std::string> m_BuildPath;
    static inline std::optional<std::string> m_BuildStreamingAssetsPath;
    static inline std::optional<std::string> m_DevelopTablePath;
};

}  // namespace KSN
