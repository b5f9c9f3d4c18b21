/*
 * Draws the two post passes of a shadow mask: one replaces the target with the extract program's
 * result, the other multiplies the mask in, tinted with the receivers' shadow colour.
 */
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXPostPassValues.h"

namespace Quorin::EngineCore
{
// Named, not anonymous: the unity build puts neighbouring files in one unit.
namespace ShadowMask
{
constexpr uint32 kExtractProgram = 57;
constexpr uint32 kApplyProgram = 58;
constexpr uint32 kReplace = 0;
constexpr uint32 kMultiply = 2;
}

bool GFXDevice::DrawShadowMaskExtract(const GFXTexture* texture, bool linear)
{
    return DrawPostPass(TexturePass(texture, ShadowMask::kExtractProgram, ShadowMask::kReplace, 1.0f, linear));
}

bool GFXDevice::DrawShadowMaskApply(const GFXTexture* mask)
{
    PostPass pass = TexturePass(mask, ShadowMask::kApplyProgram, ShadowMask::kMultiply, 1.0f, true);
    // Shifts 24, 16 and 8 give the first three components; the lowest byte is not used, and 1.0
    // goes in its place.
    const uint32 color = oShadowReceivers.iShadowColor;
    GFXPostPassValues::Set(pass.aFragment[0], GFXDeviceContext::GetChannel(color, 24), GFXDeviceContext::GetChannel(color, 16),
                           GFXDeviceContext::GetChannel(color, 8), 1.0f);
    pass.iFragmentCount = 1;
    return DrawPostPass(pass);
}
}
