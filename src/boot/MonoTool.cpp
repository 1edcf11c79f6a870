#include "boot/MonoTool.h"

#include <functional>

#include "platform/host/Application.h"
#include "platform/scene/Layers.h"
#include "platform/scene/World.h"

namespace KSN {

namespace {

using engine::RuntimePlatform;

const engine::Application& App() { return engine::World::Instance().GetApplication(); }

bool IsEditorPlatform(RuntimePlatform platform) {
    return platform == RuntimePlatform::WindowsEditor || platform == RuntimePlatform::OSXEditor;
}

const std::string& Stored(std::optional<std::string>& store, const std::function<std::string()>& compute) {
    if (!store) {
        store = compute();
    }
    return *store;
}

void SetLayerRecursively(engine::SceneObject& object, int layer) {
    object.SetLayer(layer);
    for (size_t i = 0; i < object.ChildCount(); ++i) {
        SetLayerRecursively(object.Child(i), layer);
    }
}

}  // namespace

std::string MonoTool::GetRuntimePlatformName() {
    switch (App().Platform()) {
        case RuntimePlatform::IPhonePlayer:
            return "ios";
        case RuntimePlatform::WindowsPlayer:
            return "windows";
        case RuntimePlatform::OSXPlayer:
            return "mac";
        case RuntimePlatform::Android:
        case RuntimePlatform::WindowsEditor:
        case RuntimePlatform::OSXEditor:
        case RuntimePlatform::Other:
            return "android";
    }
    return "android";
}

const std::string& MonoTool::GetPersistentPath() {
    return Stored(m_PersistentPath, [] {
        const engine::Application& app = App();
        const std::string& writable = app.PersistentDataPath();
        switch (app.Platform()) {
            case RuntimePlatform::Android:
            case RuntimePlatform::WindowsEditor:
            case RuntimePlatform::OSXEditor:
                return writable + "/android/";
            case RuntimePlatform::IPhonePlayer:
                return writable + "/ios/";
            case RuntimePlatform::WindowsPlayer:
                return writable + "/windows/";
            case RuntimePlatform::OSXPlayer:
            case RuntimePlatform::Other:
                return std::string();
        }
        return std::string();
    });
}

const std::string& MonoTool::GetDataPath() {
    return Stored(m_DataPath, [] {
        const engine::Application& app = App();
        const std::string& package = app.StreamingAssetsPath();
        if (IsEditorPlatform(app.Platform())) {
            return GetBuildStreamingAssetsPath() + "android" + "/";
        }
        if (app.Platform() == RuntimePlatform::IPhonePlayer) {
            return "file://" + package + "/" + "ios" + "/";
        }
        return package + "/" + GetRuntimePlatformName() + "/";
    });
}

std::optional<std::string> MonoTool::GetDataPathHeader() {
    switch (App().Platform()) {
        case RuntimePlatform::Android:
            return "jar:file://";
        case RuntimePlatform::IPhonePlayer:
            return "file://";
        case RuntimePlatform::WindowsEditor:
        case RuntimePlatform::OSXEditor:
            return std::string();
        case RuntimePlatform::WindowsPlayer:
        case RuntimePlatform::OSXPlayer:
        case RuntimePlatform::Other:
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::string> MonoTool::GetWWWDataPathHeader() {
    switch (App().Platform()) {
        case RuntimePlatform::Android:
            return "jar:file://";
        case RuntimePlatform::IPhonePlayer:
        case RuntimePlatform::WindowsEditor:
        case RuntimePlatform::OSXEditor:
        case RuntimePlatform::WindowsPlayer:
            return "file://";
        case RuntimePlatform::OSXPlayer:
        case RuntimePlatform::Other:
            return std::nullopt;
    }
    return std::nullopt;
}

const std::string& MonoTool::GetBuildPath() {
    return Stored(m_BuildPath, [] { return App().DataPath() + "/../../build/"; });
}

const std::string& MonoTool::GetBuildStreamingAssetsPath() {
    return Stored(m_BuildStreamingAssetsPath, [] { return GetBuildPath() + "StreamingAssets/"; });
}

const std::string& MonoTool::GetDevelopTablePath() {
    return Stored(m_DevelopTablePath, [] { return App().DataPath() + "/../csv_config/"; });
}

void MonoTool::SetLayer(engine::SceneObject& gameObjectRoot, bool withChildren, std::string_view layerName) {
    const int layer = engine::Layers::NameToLayer(layerName);
    if (withChildren) {
        SetLayerRecursively(gameObjectRoot, layer);
    } else {
        gameObjectRoot.SetLayer(layer);
    }
}

engine::Component* MonoTool::AddComponent(const engine::Component* go, std::string_view typeName) {
    const engine::ComponentRegistry::Type* type = engine::ComponentRegistry::Instance().Find(typeName);
    if (go == nullptr || type == nullptr) {
        return nullptr;
    }
    return &go->GetSceneObject().AddComponent(type->create());
}

}  // namespace KSN
