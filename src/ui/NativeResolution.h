#pragma once

#include <cstdint>

#include "platform/host/Screen.h"

// The screen resolution a fitter applied last: width and height in pixels and their
// single-precision ratio. A fitter reads it when made and applies again only when it changed.
class NativeResolution {
public:
    // Stores the screen's resolution when it differs from the stored one (always the first time)
    // and answers whether it did.
    bool Refresh(const engine::Screen& screen);

    int32_t Width() const { return m_nativeWidth; }
    int32_t Height() const { return m_nativeHeight; }
    float Ratio() const { return m_nativeRatio; }

private:
    int32_t m_nativeWidth = 0;
    int32_t m_nativeHeight = 0;
    float m_nativeRatio = 0.0f;
};
