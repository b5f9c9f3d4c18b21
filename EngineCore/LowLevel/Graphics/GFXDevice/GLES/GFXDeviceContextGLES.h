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
    // Points the client arrays at the context's streams and switches on those the draw reads; the
    // others go off. They stay so from draw to draw until a reset.
    static void BindClientArrays(GFXDeviceContext& context);
    // Every client array off, the first client unit selected and the index buffer unbound.
    static void ReleaseClientArrays(GFXDeviceContext& context);
    // The arrays let go after a reset, for a context with a device.
    static void ReleaseStreams(GFXDeviceContext& context);
    // The client arrays of a draw; always true.
    static bool PrepareDraw(GFXDeviceContext& context);

private:
    static void DisableClientArrays(GFXDeviceContext& context, uint32 arrays);
    // Points the array of `slot` at the source given when it points elsewhere, and switches it on when it is off.
    [[gnu::noinline]] static void SendClientArray(GFXDeviceContext& context, uint32 slot, uint32 buffer, uint32 stride, const void* address);
    // The three below run inside the apply, their only caller: a call each cost the steady draw more
    // than a tenth of its own work.
    // Projection, then view and model on the model-view matrix, each loaded only when it changed.
    static void ApplyMatrices(GFXDeviceContext& context);
    // One GL light a context light, at most eight, and the rest off.
    static void ApplyLights(GFXDeviceContext& context);
    // Texture units 0 to `units` - 1: textures, matrices, environments and parameters.
    [[gnu::always_inline]] static void ApplyTextureUnits(GFXDeviceContext& context, uint32 units);
};
}
