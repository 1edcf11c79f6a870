#include "boot/GameDllLoader_SystemDll.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <utility>

#include "boot/MonoTool.h"
#include "platform/assets/AssetBundle.h"
#include "platform/assets/TextAsset.h"
#include "platform/core/Exception.h"
#include "platform/core/Log.h"
#include "platform/host/Application.h"
#include "platform/modules/Module.h"
#include "platform/modules/ModuleRuntime.h"
#include "platform/scene/World.h"

namespace {

using engine::RuntimePlatform;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* kFirstPassName = "gamedll_firstpass";
constexpr const char* kMainName = "gamedll";
constexpr const char* kFirstPassEntry = "GameDll.GameDll_FirstPass_Main";
constexpr const char* kMainEntry = "GameDll.GameDll_Main";

const engine::Application& App() { return engine::World::Instance().GetApplication(); }

bool IsEditorPlatform(RuntimePlatform platform) {
    return platform == RuntimePlatform::WindowsEditor || platform == RuntimePlatform::OSXEditor;
}

bool IsDevicePlatform(RuntimePlatform platform) {
    return platform == RuntimePlatform::Android || platform == RuntimePlatform::IPhonePlayer ||
           platform == RuntimePlatform::WindowsPlayer;
}

// The build's ordered list of ahead-of-time assemblies that need supplementary metadata, the
// app.json setting "aotMetadataAssemblies".
std::vector<std::string> AotAssemblyList() {
    const nlohmann::json& settings = App().Settings();
    const auto list = settings.find("aotMetadataAssemblies");
    if (list == settings.end() || !list->is_array()) {
        return {};
    }
    return list->get<std::vector<std::string>>();
}

// The whole file; empty when it is missing, unreadable or empty.
std::optional<Bytes> ReadWholeFile(const std::filesystem::path& file) {
    std::ifstream input(file, std::ios::binary);
    if (!input) {
        return std::nullopt;
    }
    Bytes bytes((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
    if (input.bad()) {
        return std::nullopt;
    }
    return bytes;
}

Bytes ReadRequiredFile(const std::filesystem::path& file) {
    std::optional<Bytes> bytes = ReadWholeFile(file);
    if (!bytes) {
        throw engine::Exception("[GameDllLoader] cannot read " + file.string());
    }
    return *bytes;
}

Bytes AssetBytes(engine::AssetBundle& bundle, const std::string& name) {
    engine::Ref<engine::TextAsset> asset = bundle.LoadAsset<engine::TextAsset>(name);
    return asset ? asset->Bytes() : Bytes();
}

void LogMetadataResult(const std::string& fileName, engine::LoadImageErrorCode code, const char* separator) {
    engine::Log::Info("[GameDllLoader] 加载" + std::string(engine::ModuleRuntime::ProductName()) + "元数据:" +
                      fileName + separator + "ret:" + std::string(engine::LoadImageErrorCodeName(code)));
}

struct ModuleBytes {
    Bytes library;
    Bytes signature;
    Bytes symbols;
};

// Android, iOS and a Windows player: the module's bundle below the persistent path.
std::optional<ModuleBytes> ReadDeviceModule(const std::string& dllName) {
    const std::string path = KSN::MonoTool::GetPersistentPath() + "codeconfig/gamedll/" + dllName +
                             KSN::MonoTool::GetAssetbundleSuffix();
    engine::Outcome<std::unique_ptr<engine::AssetBundle>> opened = engine::AssetBundle::LoadFromFile(path);
    if (!opened.IsSuccess()) {
        engine::Log::Error("[GameDllLoader] 加载热更程序集资源包失败 " + opened.GetError());
        return std::nullopt;
    }
    const std::unique_ptr<engine::AssetBundle> bundle = std::move(opened).TakeValue();
    engine::Log::Info("[GameDllLoader] 加载热更程序集:" + path);
    ModuleBytes bytes{AssetBytes(*bundle, dllName), AssetBytes(*bundle, dllName + ".sig"), {}};
    bundle->Unload(true);
    return bytes;
}

// The two editors: the build output below the application data path, signature optional.
std::optional<ModuleBytes> ReadEditorModule(const std::string& dllName) {
    const std::string folder = App().DataPath() + "/art/out/gamedll/";
    std::optional<Bytes> library = ReadWholeFile(folder + dllName + ".bytes");
    if (!library || library->empty()) {
        return std::nullopt;
    }
    ModuleBytes bytes{std::move(*library), ReadWholeFile(folder + dllName + ".sig").value_or(Bytes()), {}};
    if (App().Platform() == RuntimePlatform::WindowsEditor) {
        bytes.symbols = ReadWholeFile(App().DataPath() + "/art/work/" + dllName + ".mdb").value_or(Bytes());
    }
    return bytes;
}

const engine::Module* FindLoadedModule(const std::string& dllName) {
    const auto lower = [](std::string text) {
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
        return text;
    };
    const std::string wanted = lower(dllName);
    for (const engine::Module* module : engine::ModuleRuntime::Instance().LoadedModules()) {
        if (lower(module->Name()) == wanted) {
            return module;
        }
    }
    return nullptr;
}

}  // namespace

GameDllLoader_SystemDll::~GameDllLoader_SystemDll() = default;

std::string GameDllLoader_SystemDll::NormalizeMetadataName(std::string_view fileName) {
    std::string name(fileName);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    const auto removeAll = [&name](std::string_view piece) {
        for (size_t at = name.find(piece); at != std::string::npos; at = name.find(piece, at)) {
            name.erase(at, piece.size());
        }
    };
    removeAll("-");
    removeAll(".dll");
    removeAll(".");
    return name;
}

void GameDllLoader_SystemDll::Init() {
    if (!Load()) {
        engine::Log::Error("[GameDllLoader] 加载热更新程序集失败");
        return;
    }
    engine::Log::Info("[GameDllLoader] 加载热更新程序集成功");
    m_HotFixFirstPassDll = CreateEntry(*m_AssemblyGameDll_FirstPass, kFirstPassEntry);
    Forward(m_HotFixFirstPassDll, kFirstPassEntry, "Start", &IGameDll::Start);
    if (m_Destroyed) {
        return;  // the first pass restarted the game from its Start
    }
    m_HotFixDll = CreateEntry(*m_AssemblyGameDll, kMainEntry);
    Forward(m_HotFixDll, kMainEntry, "Start", &IGameDll::Start);
}

void GameDllLoader_SystemDll::Forward(const std::unique_ptr<IGameDll>& entry, const char* entryName,
                                      const char* callName, void (IGameDll::*call)()) {
    if (!entry) {
        return;
    }
    try {
        (entry.get()->*call)();
    } catch (...) {
        engine::Log::Write(engine::LogType::Exception,
                           std::string("[GameDllLoader] ") + entryName + "." + callName + ": " +
                               engine::DescribeException(std::current_exception()));
    }
}

void GameDllLoader_SystemDll::ForwardToBoth(const char* callName, void (IGameDll::*call)()) {
    if (!m_Destroyed) {
        Forward(m_HotFixDll, kMainEntry, callName, call);
    }
    if (!m_Destroyed) {
        Forward(m_HotFixFirstPassDll, kFirstPassEntry, callName, call);
    }
}

std::unique_ptr<IGameDll> GameDllLoader_SystemDll::CreateEntry(const engine::Module& module, const char* typeName) {
    std::unique_ptr<engine::ModuleObject> created = module.CreateInstance(typeName);
    if (!created) {
        throw engine::Exception("[GameDllLoader] " + module.Name() + " has no type " + typeName);
    }
    auto* entry = dynamic_cast<IGameDll*>(created.get());
    if (entry == nullptr) {
        throw engine::Exception(std::string("[GameDllLoader] ") + typeName + " is not an IGameDll");
    }
    created.release();
    return std::unique_ptr<IGameDll>(entry);
}

bool GameDllLoader_SystemDll::Load() {
    LoadMetadataForAOTAssemblies();
    if (!LoadGameAssemblyImpl(kFirstPassName, m_AssemblyGameDll_FirstPass)) {
        return false;
    }
    return LoadGameAssemblyImpl(kMainName, m_AssemblyGameDll);
}

void GameDllLoader_SystemDll::LoadMetadataForAOTAssemblies() {
    const bool editor = App().IsEditor();
    std::unique_ptr<engine::AssetBundle> bundle;
    if (!editor) {
        const std::string path = KSN::MonoTool::GetPersistentPath() + "/codeconfig/gamedll/patched_aot_dlls.jpg";
        engine::Outcome<std::unique_ptr<engine::AssetBundle>> opened =
            engine::AssetBundle::LoadFromFile(path);
        if (opened.IsSuccess()) {
            bundle = std::move(opened).TakeValue();
        } else {
            engine::Log::Error("[GameDllLoader] 加载" + std::string(engine::ModuleRuntime::ProductName()) +
                               "元数据资源包失败 " + opened.GetError());
        }
    }
    engine::ModuleRuntime& runtime = engine::ModuleRuntime::Instance();
    for (const std::string& fileName : AotAssemblyList()) {
        const std::string name = NormalizeMetadataName(fileName);
        if (editor) {
            const Bytes blob = ReadRequiredFile(App().DataPath() + "/art/out/gamedll/patched_aot/" + name + ".bytes");
            LogMetadataResult(fileName, runtime.LoadMetadataForAOTAssembly(blob, engine::HomologousImageMode::SuperSet),
                              ". ");
        } else if (bundle) {
            engine::Ref<engine::TextAsset> asset = bundle->LoadAsset<engine::TextAsset>(name);
            if (!asset) {
                throw engine::Exception("[GameDllLoader] the metadata bundle has no asset " + name);
            }
            LogMetadataResult(fileName,
                              runtime.LoadMetadataForAOTAssembly(asset->Bytes(), engine::HomologousImageMode::SuperSet),
                              ", ");
        }
    }
    if (bundle) {
        bundle->Unload(true);
    }
}

bool GameDllLoader_SystemDll::LoadGameAssemblyImpl(const std::string& dllName, const engine::Module*& assembly) {
    assembly = nullptr;
    const RuntimePlatform platform = App().Platform();
    if (App().IsEditor()) {
        if (const engine::Module* loaded = FindLoadedModule(dllName)) {
            assembly = loaded;
            engine::Log::Info("[GameDllLoader] 热更程序集" + dllName + "已加载");
            return true;
        }
    }
    std::optional<ModuleBytes> bytes;
    if (IsDevicePlatform(platform)) {
        bytes = ReadDeviceModule(dllName);
    } else if (IsEditorPlatform(platform)) {
        bytes = ReadEditorModule(dllName);
    }
    if (!bytes || bytes->library.empty()) {
        return false;
    }
    assembly = engine::ModuleRuntime::Instance().LoadModule(dllName, bytes->library, bytes->signature, bytes->symbols);
    return assembly != nullptr;
}

void GameDllLoader_SystemDll::Update() {
    ForwardToBoth("Update", &IGameDll::Update);
}

void GameDllLoader_SystemDll::Destroy() {
    if (std::exchange(m_Destroyed, true)) {
        return;
    }
    // Marked first: an OnDestroy that restarts the game must not end the entries a second time.
    Forward(m_HotFixDll, kMainEntry, "OnDestroy", &IGameDll::OnDestroy);
    Forward(m_HotFixFirstPassDll, kFirstPassEntry, "OnDestroy", &IGameDll::OnDestroy);
}

void GameDllLoader_SystemDll::OnApplicationQuit() {
    ForwardToBoth("OnApplicationQuit", &IGameDll::OnApplicationQuit);
}

std::any GameDllLoader_SystemDll::OnMono2GameDll(const std::string& func, const std::vector<std::any>& data) {
    return m_HotFixDll && !m_Destroyed ? m_HotFixDll->OnMono2GameDll(func, data) : std::any();
}
