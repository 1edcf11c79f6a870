/*
 * Takes the texture's pixel address and size from the draw state once; without a texture the
 * pointer stays null, which IsTextured and Shade test for.
 */
#include "platform/raster/PixelShader.h"

#include "platform/core/Exception.h"

namespace engine {

PixelShader::PixelShader(const RasterState& state) : m_Filter(state.filter), m_Wrap(state.wrap) {
    if (!state.texture) {
        return;
    }
    if (state.texture->Width() == 0 || state.texture->Height() == 0) {
        throw Exception("a texture to draw with has no pixels");
    }
    m_Texels = state.texture->Pixels().data();
    m_Width = state.texture->Width();
    m_Height = state.texture->Height();
}

}  // namespace engine
