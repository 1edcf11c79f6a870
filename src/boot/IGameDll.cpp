#include "boot/IGameDll.h"

// Defined here, not inline, so the type's identity lives in libkeel and a module's entry object
// can be recognised with dynamic_cast from the host.
IGameDll::~IGameDll() = default;
