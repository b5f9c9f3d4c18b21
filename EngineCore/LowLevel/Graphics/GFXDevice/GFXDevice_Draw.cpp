#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceInputDatas.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceLog.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXGLFunctions.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace Quorin::EngineCore
{
namespace
{
using Context = GFXDeviceContext;

constexpr GLenum kPrimitiveModes[] = {GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN, GL_LINES, GL_LINE_STRIP};

// Triangles that `count` vertices or indices make: a list three apiece, a strip or fan one per
// vertex past the second, lines none.
uint32 CountTriangles(uint32 kind, uint32 count)
{
    switch (kind)
    {
    case GFXDevice::kPrimitiveTriangles: return count / 3;
    case GFXDevice::kPrimitiveTriangleStrip:
    case GFXDevice::kPrimitiveTriangleFan: return count >= 3 ? count - 2 : 0;
    default: return 0;
    }
}

// Streams `component` of `buffer` from its device buffer object, or from its client memory without one.
void StreamComponent(Context& context, uint32 stream, const GFXVertexBuffer& buffer, GFXVertexBuffer::Component component)
{
    const int8 offset = buffer.GetComponentOffset(component);
    if (offset >= 0)
        context.SetStream(stream, buffer.GetDeviceBuffer(), buffer.GetData(), buffer.GetStride(), uint32(offset));
}
}

void GFXDevice::SetupVertexStreams()
{
    GFXDeviceContext* context = GetCurrentContext();
    if (!context)
        return;
    context->ClearStreams();
    const GFXVertexBuffer* main = pInputDatas->pVertexBuffer;
    if (!main)
        return;
    StreamComponent(*context, Context::kStreamPosition, *main, GFXVertexBuffer::kPosition);
    StreamComponent(*context, Context::kStreamNormal, *main, GFXVertexBuffer::kNormal);
    StreamComponent(*context, Context::kStreamTexCoord0, *main, GFXVertexBuffer::kTexCoord0);
    StreamComponent(*context, Context::kStreamTexCoord1, *main, GFXVertexBuffer::kTexCoord1);
    // Per-vertex colours come from the colour buffer, or from the main buffer when its layout has them.
    // A colour buffer shorter than the main one would be read past its end: it is left out.
    const GFXVertexBuffer* colors = pInputDatas->pVertexBuffer2 ? pInputDatas->pVertexBuffer2 : main;
    if (colors->GetVertexCount() >= main->GetVertexCount())
        StreamComponent(*context, Context::kStreamColor, *colors, GFXVertexBuffer::kColor);
}

void GFXDevice::GetDrawRange(uint32& first, uint32& count) const
{
    const GFXVertexBuffer* current = pInputDatas->pVertexBuffer;
    const auto ring = [&](DynamicBuffer buffer)
    {
        const DynamicRing& range = aDynamicRings[buffer];
        first = range.iFirst;
        count = range.iEnd > range.iFirst ? range.iEnd - range.iFirst : 0;
    };
    if ((iDrawSourceFlags & kDrawSource2D) && current == aDynamicRings[kDynamicBuffer2D].pBuffer)
        return ring(kDynamicBuffer2D);
    if ((iDrawSourceFlags & kDrawSourceParticles) && current == aDynamicRings[kDynamicBufferParticles1].pBuffer)
        return ring(kDynamicBufferParticles1);
    if ((iDrawSourceFlags & kDrawSourceParticles) && current == aDynamicRings[kDynamicBufferParticles2].pBuffer)
        return ring(kDynamicBufferParticles2);
    if (iDrawSourceFlags & kDrawSourceTrail)
        return ring(kDynamicBufferTrail);
    if (iDrawSourceFlags & kDrawSourceBillboard)
        return ring(kDynamicBufferBillboard);
    if (iDrawSourceFlags & kDrawSourceCurve)
        return ring(kDynamicBufferCurve);
    first = 0;
    count = current->GetDrawCount();
}

void GFXDevice::DrawCurrentPrimitives()
{
    const GFXVertexBuffer* vertices = pInputDatas->pVertexBuffer;
    GFXDeviceContext* context = GetCurrentContext();
    if (!vertices || !context)
        return;
    context->ApplyRenderStates();
    if (iPrimitiveKind >= sizeof kPrimitiveModes / sizeof kPrimitiveModes[0])
    {
        Log::Warning(GFXDeviceLog::kLogCategory, "Unknown Primitive Type");
        return;
    }
    const GLenum mode = kPrimitiveModes[iPrimitiveKind];
    const GFXIndexBuffer* indices = pInputDatas->pIndexBuffer;
    if (indices)
    {
        if (indices->GetIndexSize() != 2)
        {
            Log::Warning(GFXDeviceLog::kLogCategory, "Bad Index Size");
            return;
        }
        uint32 count = indices->GetDrawCount();
        if ((iDrawSourceFlags & kDrawSourceShadowReceiver) && indices->GetSecondDrawCount() < count)
            count = indices->GetSecondDrawCount();
        // Indices come from packs: one past the vertices would make GL read outside them. A static
        // buffer knows its range; others are looked through.
        const bool rangeKnown = indices->GetDynamicKind() != GFXBufferData::kDynamicDevice && indices->GetMaxIndex() != 0xFFFFFFFF;
        if (count && (rangeKnown ? indices->GetMaxIndex() : indices->FindMaxIndex(count)) >= vertices->GetVertexCount())
        {
            Log::Warning(GFXDeviceLog::kLogCategory, "Index past the end of the vertex buffer");
            return;
        }
        if (indices->GetDeviceBuffer())
            context->DrawIndexed(mode, 0, count, GL_UNSIGNED_SHORT, indices->GetDeviceBuffer());
        else if (indices->GetData())
            context->DrawIndexedFromMemory(mode, 0, count, GL_UNSIGNED_SHORT, indices->GetData());
        oFrameStatistics.iDrawCalls += 1;
        oFrameStatistics.iTriangles += CountTriangles(iPrimitiveKind, count);
        oFrameStatistics.iVertices += vertices->GetVertexCount();
        return;
    }
    uint32 first = 0, count = 0;
    GetDrawRange(first, count);
    // A ring range past the buffer (a cursor left over from a smaller buffer) is cut to what exists.
    const uint32 available = vertices->GetVertexCount();
    if (first > available)
        first = available;
    if (count > available - first)
        count = available - first;
    context->DrawArrays(mode, first, count);
    oFrameStatistics.iDrawCalls += 1;
    oFrameStatistics.iTriangles += CountTriangles(iPrimitiveKind, count);
    oFrameStatistics.iVertices += count;
}

bool GFXDevice::DrawOcclusionQuery(uint32 id, uint32 first, uint32 second)
{
    GFXDeviceContext* context = GetCurrentContext();
    if (!id || !context)
        return false;
    context->SetOcclusionQuery(id, first, second);
    const Matrix44 identity;
    SetModelMatrix(identity, &identity);
    SetupVertexStreams();
    SetupDrawMatrices();
    // Without a box there is nothing to draw, which is no failure.
    DrawCurrentPrimitives();
    context->ClearOcclusionQuery();
    return true;
}
}
