#pragma once

#include "platform/scene/Component.h"

// A host object on which the game modules start step routines; it has no behaviour of its own.
class CoroutineCom : public engine::Component {};
