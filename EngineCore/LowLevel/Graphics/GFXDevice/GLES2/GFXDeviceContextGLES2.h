#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
class GFXDeviceContext;

// The program apply of a context: GL state and samplers, and for each draw the vertex attributes and
// the uniforms made from the state and the constant registers.
class GFXDeviceContextGLES2
{
public:
    // For a context with a device: sends the changed state and commits the state words.
    static void Apply(GFXDeviceContext& context);
    // Binds the streams to their attribute locations; returns the mask `DisableAttributes` takes.
    static uint32 BindAttributes(const GFXDeviceContext& context);
    static void DisableAttributes(uint32 attributes);
    static void UploadUniforms(GFXDeviceContext& context);

private:
    // The program and the samplers of its texture units; kept out of `Apply`, which most draws leave early.
    static void ApplyProgram(GFXDeviceContext& context);
};
}
