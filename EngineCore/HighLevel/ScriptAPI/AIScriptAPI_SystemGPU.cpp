#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_System.h"

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

namespace Quorin::EngineCore
{
namespace
{
// The OpenGL ES back ends never set the render-target, depth-read or ambient-occlusion flags; colour
// grading follows the context's 3D textures.
constexpr bool kRenderTarget = false;
constexpr bool kDepthRead = false;
constexpr bool kAmbientOcclusion = false;
}

bool AIScriptAPI_System::GetGPUCapability(const GFXDevice& device, uint32 index)
{
    const GFXDeviceCaps& caps = device.GetCaps();
    const bool framebuffers = caps.bFramebufferObjects;
    const bool fragmentPrograms = caps.bFragmentPrograms;
    const bool targets = kRenderTarget || caps.bNonPowerOfTwoTextures;
    const bool effects = framebuffers && fragmentPrograms && targets;
    switch (index)
    {
    case 0: return device.IsInitialized();
    case 1: return caps.bVertexPrograms;
    case 2: return fragmentPrograms;
    case 5: return device.SupportsDynamicShadows();
    case 7:
    case 11:
    case 13: return framebuffers && fragmentPrograms && caps.bDepthTextures && kDepthRead && targets;
    case 9: return caps.bOcclusionQueries;
    // Only a back end of type 1 filters, and none is made here.
    case 14: return false;
    case 16: return caps.bAnisotropicFiltering;
    case 18: return kAmbientOcclusion && effects;
    case 20: return effects && caps.bTexture3D;
    case 3:
    case 4:
    case 6:
    case 8:
    case 10:
    case 12:
    case 15:
    case 17:
    case 19:
    case 21: return effects;
    default: return false;
    }
}
}
