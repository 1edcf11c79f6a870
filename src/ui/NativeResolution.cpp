/*
 * Keeps width, height and ratio in step: a changed size replaces all three, an unchanged one
 * touches none.
 */
#include "ui/NativeResolution.h"

#include "ui/ScreenFitting.h"

bool NativeResolution::Refresh(const engine::Screen& screen) {
    if (screen.Width() == m_nativeWidth && screen.Height() == m_nativeHeight) {
        return false;
    }
    m_nativeWidth = screen.Width();
    m_nativeHeight = screen.Height();
    m_nativeRatio = ScreenFitting::Ratio(m_nativeWidth, m_nativeHeight);
    return true;
}
