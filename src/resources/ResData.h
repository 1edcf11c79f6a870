#pragma once

#include <cstdint>

#include "platform/scene/Object.h"
#include "platform/scene/Ref.h"

namespace KSN {

// What a served load request hands its callback: the asset (owned by its bundle, so it reads as
// absent once the bundle is unloaded) and the request's LoadIndex, the id to release it with.
struct ResData {
    engine::Ref<engine::Object> m_Obj;
    std::int64_t m_Id = -2147483648;
};

}  // namespace KSN
