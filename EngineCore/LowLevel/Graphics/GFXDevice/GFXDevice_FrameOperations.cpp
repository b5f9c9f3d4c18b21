#include "EngineCore/LowLevel/Foundation/Vector2.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFX2DLayer.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceInputDatas.h"

namespace Quorin::EngineCore
{
namespace
{
using Context = GFXDeviceContext;

// The special programs of the mask: a plain transform and a fragment that writes nothing.
constexpr uint32 kMaskVertexProgram = 9;
constexpr uint32 kMaskFragmentProgram = 43;

struct MaskLines
{
    bool bRows;
    float fWidth;
    float fHeight;
};
}

bool GFXDevice::DrawStereoscopicInterlaceMask(bool rows)
{
    GFXDeviceContext* context = GetCurrentContext();
    if (!context || !CheckCreateDynamicBuffer(kDynamicBuffer2D, GFX2DLayer::k2DBufferVertices))
        return false;
    context->Reset();
    SetupViewport();

    InputDatas& inputs = *pInputDatas;
    const Matrix44 identity;
    SetModelMatrix(identity, &identity);
    SetViewMatrix(identity, &identity);
    const float width = float(iViewportWidth), height = float(iViewportHeight);
    inputs.mProjection.CreateOrthographicProjection(Vector2(0.0f, 0.0f), Vector2(width, height), -1.0f, 1.0f, false);
    SetupDrawMatrices();
    SetIndexBuffer(nullptr);
    SetDynamicVertexBuffer(0, kDynamicBuffer2D);
    SetVertexBuffer(1, nullptr);
    SetVertexBuffer(2, nullptr);
    SetupVertexStreams();

    // Every drawn pixel fails the stencil test and so inverts its stencil value; nothing else is written.
    context->SetState(Context::kColorWriteMask, 0);
    context->SetState(Context::kDepthTestEnabled, 0);
    context->SetState(Context::kDepthWriteEnabled, 0);
    context->SetState(Context::kStencilTestEnabled, 1);
    context->SetState(Context::kStencilWriteMask, 0xFFFFFFFF);
    context->SetState(Context::kStencilFunc, Context::kNever);
    context->SetState(Context::kStencilRef, 1);
    context->SetState(Context::kStencilFuncMask, 1);
    context->SetState(Context::kStencilFailOp, Context::kInvert);
    context->SetState(Context::kStencilDepthFailOp, Context::kKeep);
    context->SetState(Context::kStencilPassOp, Context::kKeep);
    if (!SetupSpecialPrograms(kMaskVertexProgram, kMaskFragmentProgram))
        return false;

    const uint32 lines = rows ? iViewportHeight : iViewportWidth;
    const uint32 vertices = lines & ~1u;
    // A viewport taller or wider than the ring holds grows the ring rather than writing past it.
    if (vertices >= 2 && CheckCreateDynamicBuffer(kDynamicBuffer2D, vertices))
    {
        // Growing may have moved the vertices.
        SetupVertexStreams();
        const MaskLines mask = {rows, width, height};
        iDrawSourceFlags |= kDrawSource2D;
        p2DLayer->Draw2DVertices(vertices, kPrimitiveLines,
                                 [](float* position, float*, uint32 index, const void* data)
                                 {
                                     const MaskLines& lines = *static_cast<const MaskLines*>(data);
                                     // Vertex pair k/2 draws line k from one edge to the other, through the centres of
                                     // its pixels: on the boundary between two rows the rasteriser would pick one, and
                                     // the first line would fall outside the view.
                                     const float at = float(index & ~1u) + 0.5f;
                                     const bool end = (index & 1u) != 0;
                                     position[0] = lines.bRows ? (end ? lines.fWidth : 0.0f) : at;
                                     position[1] = lines.bRows ? at : (end ? lines.fHeight : 0.0f);
                                     position[2] = 0.0f;
                                 },
                                 &mask);
        iDrawSourceFlags &= uint8(~kDrawSource2D);
    }
    SetIndexBuffer(nullptr);
    SetVertexBuffer(0, nullptr);
    SetVertexBuffer(1, nullptr);
    return true;
}
}
