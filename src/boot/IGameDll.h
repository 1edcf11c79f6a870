#pragma once

#include <any>
#include <string>
#include <vector>

#include "platform/modules/ModuleObject.h"

// The contract of a game module's entry type. Each of the two game modules exports one type
// deriving from it ("GameDll.GameDll_FirstPass_Main" and "GameDll.GameDll_Main"); the loader creates
// it through the module runtime and calls it on the main thread.
class __attribute__((visibility("default"))) IGameDll : public engine::ModuleObject {
public:
    ~IGameDll() override;

    virtual void Start() = 0;
    virtual void Update() = 0;
    virtual void FixedUpdate() = 0;
    virtual void OnDrawGizmos() = 0;
    virtual void OnDestroy() = 0;
    virtual void OnApplicationQuit() = 0;
    // Only the main game's entry is asked; the answer goes back to the caller unchanged.
    virtual std::any OnMono2GameDll(const std::string& func, const std::vector<std::any>& data) = 0;

protected:
    IGameDll() = default;
};
