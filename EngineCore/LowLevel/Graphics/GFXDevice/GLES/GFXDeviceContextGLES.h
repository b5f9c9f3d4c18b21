#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
class GFXDeviceContext;

// The fixed-function apply of a context: state words, matrices, materials, lights and texture
// environments, and the client arrays of its draws.
class GFXDeviceContextGLES
{
public:
    // For a context with a device: sends the changed state and commits the state words.
    static void Apply(GFXDeviceContext& context);
    // Enables the client arrays of the context's streams; returns what `UnbindClientArrays` disables.
    static uint32 BindClientArrays(const GFXDeviceContext& context);
    static void UnbindClientArrays(uint32 arrays);

private:
    // One GL light a context light, at most eight, and the rest off.
    static void ApplyLights(GFXDeviceContext& context);
    // Texture units 0 to `units` - 1: textures, matrices, environments and parameters.
    static void ApplyTextureUnits(GFXDeviceContext& context, uint32 units);
};
}
