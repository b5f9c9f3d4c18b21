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
    // Binds the streams to their attribute locations, enabling the arrays the draw reads and disabling
    // those the previous draw left on that it does not read. Nothing when the stream records are
    // those of the last bind since which nothing else touched the arrays.
    static void BindAttributes(GFXDeviceContext& context);
    // Every array and the index buffer the draws left on go off.
    static void ReleaseAttributes(GFXDeviceContext& context);
    static void UploadUniforms(GFXDeviceContext& context);
    // The attributes and uniforms of a draw; false without a program and its locations.
    static bool PrepareDraw(GFXDeviceContext& context);

private:
    // The program and the samplers of its texture units; kept out of `Apply`, which most draws leave early.
    static void ApplyProgram(GFXDeviceContext& context);
    // The bind's work when the records changed: each array whose source differs from what it was sent.
    static void SendAttributes(GFXDeviceContext& context);
    // The model-view and model-view-projection products of the context's matrices, multiplied again
    // only when a matrix changed since the last upload.
    static void UpdateProducts(GFXDeviceContext& context);
};
}
