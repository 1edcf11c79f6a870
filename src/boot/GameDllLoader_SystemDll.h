#pragma once

#include <any>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "boot/IGameDll.h"

namespace engine {
class Module;
}

// Loads the supplementary metadata and the two game modules, creates their entry objects and
// passes the boot root's frame and lifecycle notices on to them: the main entry first, except for
// Start, which reaches the first pass first. Created and owned by the boot root; main thread only.
// When loading failed there are no entry objects and every forwarding operation does nothing. An
// error a module raises in Start, Update, OnDestroy or OnApplicationQuit is logged with its stack
// trace and goes no further, so the other module and the rest of the frame still run; the answer
// of OnMono2GameDll, errors included, goes back to its caller. Destroy ends the entries once:
// after it nothing reaches them any more (a module that restarts the game from its Update gets no
// further call of that frame, nor does the other module).
class GameDllLoader_SystemDll {
public:
    const engine::Module* m_AssemblyGameDll_FirstPass = nullptr;
    std::unique_ptr<IGameDll> m_HotFixFirstPassDll;
    const engine::Module* m_AssemblyGameDll = nullptr;
    std::unique_ptr<IGameDll> m_HotFixDll;

    ~GameDllLoader_SystemDll();

    void Init();
    bool Load();
    // Loads one module; the handle goes out through `assembly` (null on failure).
    static bool LoadGameAssemblyImpl(const std::string& dllName, const engine::Module*& assembly);
    static void LoadMetadataForAOTAssemblies();

    void Update();
    void FixedUpdate() {}
    void OnDrawGizmos() {}
    void Destroy();
    void OnApplicationQuit();
    std::any OnMono2GameDll(const std::string& func, const std::vector<std::any>& data);

    // "Foo-Bar.Baz.dll" is looked up as "foobarbaz".
    static std::string NormalizeMetadataName(std::string_view fileName);

private:
    static void Forward(const std::unique_ptr<IGameDll>& entry, const char* entryName, const char* callName,
                        void (IGameDll::*call)());
    // The main entry first, then the first pass.
    void ForwardToBoth(const char* callName, void (IGameDll::*call)());
    static std::unique_ptr<IGameDll> CreateEntry(const engine::Module& module, const char* typeName);

    bool m_Destroyed = false;
};
