/*
 * Turns the current draw inputs into GL draw calls. `SetupVertexStreams` points the context's
 * streams at the current buffers, `SetupDrawMatrices` hands over the matrices, and
 * `DrawCurrentPrimitives` applies the render states, checks the counts and draws, with or without
 * indices. A vertex buffer resource and a dynamic buffer are first brought to one common form, so
 * that the stream code need not tell them apart. Draws without indices ask `GetDrawRange` which
 * part of a ring is theirs. Index and vertex limits are checked before GL sees them, as GL would
 * read past the buffers.
 */
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/Matrix44.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceInputDatas.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceLog.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDynamicVertexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXGLFunctions.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXVertexFormat.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
using Context = GFXDeviceContext;

// Indexed by `iPrimitiveKind`, so the order counts. `DrawCurrentPrimitives` turns away kinds past
// the end before it looks one up.
constexpr GLenum kPrimitiveModes[] = {GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN, GL_LINES, GL_LINE_STRIP};

// Triangles that `count` vertices or indices make: a list three apiece, a strip or fan one per
// vertex past the second, lines none.
uint32 CountTriangles(uint32 kind, uint32 count)
{
    switch (kind)
    {
    // Leftover vertices make no triangle: 7 give 2.
    case GFXDevice::kPrimitiveTriangles: return count / 3;
    case GFXDevice::kPrimitiveTriangleStrip:
    // Below 3 the unsigned subtraction would wrap: 1 - 2 would count as 0xFFFFFFFF triangles.
    case GFXDevice::kPrimitiveTriangleFan: return count >= 3 ? count - 2 : 0;
    default: return 0;
    }
}

// The vertices a draw reads: a vertex buffer resource or one of the device's dynamic buffers, seen
// the same way.
struct VertexSource
{
    const GFXBufferObject* pObject;
    const uint8* pData;
    uint32 iStride;
    uint32 iVertexCount;
    // Byte offset of each stream's component within a vertex, -1 where the layout lacks it. As an
    // int8 it reaches no further than 127.
    int8 aOffsets[Context::kStreamCount];
};

VertexSource GetSource(const GFXVertexBuffer& buffer)
{
    VertexSource source = {buffer.GetDeviceBuffer(), buffer.GetData(), buffer.GetStride(), buffer.GetVertexCount(), {}};
    // Filling every byte with 0xFF makes each int8 read -1, so a stream not assigned below counts
    // as missing rather than as lying at offset 0.
    std::memset(source.aOffsets, -1, sizeof source.aOffsets);
    source.aOffsets[Context::kStreamPosition] = buffer.GetComponentOffset(GFXVertexBuffer::kPosition);
    source.aOffsets[Context::kStreamNormal] = buffer.GetComponentOffset(GFXVertexBuffer::kNormal);
    source.aOffsets[Context::kStreamTexCoord0] = buffer.GetComponentOffset(GFXVertexBuffer::kTexCoord0);
    source.aOffsets[Context::kStreamTexCoord1] = buffer.GetComponentOffset(GFXVertexBuffer::kTexCoord1);
    source.aOffsets[Context::kStreamColor] = buffer.GetComponentOffset(GFXVertexBuffer::kColor);
    return source;
}

VertexSource GetSource(const GFXDynamicVertexBuffer& buffer)
{
    const GFXVertexFormat& format = buffer.GetFormat();
    VertexSource source = {buffer.GetBufferObject(), buffer.GetData(), format.iStride, buffer.GetVertexCount(), {}};
    // The same -1 default as for vertex buffer resources.
    std::memset(source.aOffsets, -1, sizeof source.aOffsets);
    source.aOffsets[Context::kStreamPosition] = format.iPosition;
    source.aOffsets[Context::kStreamNormal] = format.iNormal;
    source.aOffsets[Context::kStreamTexCoord0] = format.iTexCoord0;
    source.aOffsets[Context::kStreamTexCoord1] = format.iTexCoord1;
    source.aOffsets[Context::kStreamColor] = format.iColor;
    return source;
}

// Streams `stream` of `source` from its device buffer object, or from its client memory without one.
void StreamComponent(Context& context, uint32 stream, const VertexSource& source)
{
    // A missing component leaves its stream as `ClearStreams` left it.
    if (source.aOffsets[stream] >= 0)
        context.SetStream(stream, source.pObject, source.pData, source.iStride, uint32(source.aOffsets[stream]));
}
}

bool GFXDevice::HasCurrentVertices() const { return pInputDatas->pVertexBuffer || pInputDatas->pDynamicVertexBuffer; }

uint32 GFXDevice::GetCurrentVertexCount() const
{
    const InputDatas& inputs = *pInputDatas;
    // The dynamic buffer goes first, the same choice as in `SetupVertexStreams`; the two must
    // agree, or the limits in `DrawCurrentPrimitives` would be those of another buffer.
    return inputs.pDynamicVertexBuffer ? inputs.pDynamicVertexBuffer->GetVertexCount()
                                       : (inputs.pVertexBuffer ? inputs.pVertexBuffer->GetVertexCount() : 0);
}

void GFXDevice::SetupVertexStreams()
{
    GFXDeviceContext* context = GetCurrentContext();
    if (!context)
        return;
    // Cleared before anything else, so that a component which only the previous draw had does not
    // carry over, even when there are no vertices now.
    context->ClearStreams();
    const InputDatas& inputs = *pInputDatas;
    if (!HasCurrentVertices())
        return;
    const VertexSource main = inputs.pDynamicVertexBuffer ? GetSource(*inputs.pDynamicVertexBuffer) : GetSource(*inputs.pVertexBuffer);
    for (const uint32 stream : {Context::kStreamPosition, Context::kStreamNormal, Context::kStreamTexCoord0, Context::kStreamTexCoord1})
        StreamComponent(*context, stream, main);
    // Per-vertex colours come from the colour buffer (a ring too), or from the main buffer when its
    // layout has them. A colour buffer shorter than the main one would be read past its end: it is left out.
    if (!inputs.pVertexBuffer2 && !inputs.pDynamicVertexBuffer2)
    {
        StreamComponent(*context, Context::kStreamColor, main);
        return;
    }
    const VertexSource colors = inputs.pDynamicVertexBuffer2 ? GetSource(*inputs.pDynamicVertexBuffer2) : GetSource(*inputs.pVertexBuffer2);
    // A colour buffer of 100 vertices beside 120 main ones is skipped. The colour stream then
    // stays off; the main buffer's own colours are not used instead.
    if (colors.iVertexCount >= main.iVertexCount)
        StreamComponent(*context, Context::kStreamColor, colors);
}

// The flip of a mirrored draw also reverses the winding of its triangles; `SetupDrawCullState`
// makes up for it by negating the determinant.
void GFXDevice::SetupDrawMatrices()
{
    GFXDeviceContext* context = GetCurrentContext();
    if (!context)
        return;
    if (!pInputDatas->bMirror)
        context->SetProjectionMatrix(pInputDatas->mProjection);
    else
    {
        // Mirrored, the image turns upside down: the second row's x, y and z change sign.
        Matrix44 mirrored = pInputDatas->mProjection;
        // Works on a copy, so the stored projection stays unflipped for later draws.
        for (uint32 i = 4; i < 7; ++i)
            mirrored.m[i] = -mirrored.m[i];
        context->SetProjectionMatrix(mirrored);
    }
    context->SetViewMatrix(pInputDatas->mView);
    context->SetModelMatrix(pInputDatas->mModel);
}

// Picks the vertices of a draw without indices. Flags are tried in order and the first match wins.
// 2D and particle draws must also have their ring as the current buffer, while trail, billboard
// and curve draws go by the flag alone. There must be current vertices, since the last line reads
// the vertex buffer unchecked.
void GFXDevice::GetDrawRange(uint32& first, uint32& count) const
{
    const GFXDynamicVertexBuffer* current = pInputDatas->pDynamicVertexBuffer;
    const auto ring = [&](DynamicBuffer which)
    {
        const GFXDynamicVertexBuffer* buffer = aDynamicBuffers[which];
        first = buffer ? buffer->GetFirstVertex() : 0;
        // A ring from 40 to 100 gives 60 vertices. An end at or before the first gives 0 instead
        // of wrapping, and so does a missing ring.
        count = buffer && buffer->GetEndVertex() > first ? buffer->GetEndVertex() - first : 0;
    };
    if ((iDrawSourceFlags & kDrawSource2D) && current && current == aDynamicBuffers[kDynamicBuffer2D])
        return ring(kDynamicBuffer2D);
    if ((iDrawSourceFlags & kDrawSourceParticles) && current && current == aDynamicBuffers[kDynamicBufferParticles1])
        return ring(kDynamicBufferParticles1);
    if ((iDrawSourceFlags & kDrawSourceParticles) && current && current == aDynamicBuffers[kDynamicBufferParticles2])
        return ring(kDynamicBufferParticles2);
    if (iDrawSourceFlags & kDrawSourceTrail)
        return ring(kDynamicBufferTrail);
    if (iDrawSourceFlags & kDrawSourceBillboard)
        return ring(kDynamicBufferBillboard);
    if (iDrawSourceFlags & kDrawSourceCurve)
        return ring(kDynamicBufferCurve);
    first = 0;
    count = current ? current->GetVertexCount() : pInputDatas->pVertexBuffer->GetDrawCount();
}

// Expects streams and draw state to be set up already. Problems with the primitive kind or the
// indices are logged and the draw is dropped.
void GFXDevice::DrawCurrentPrimitives()
{
    GFXDeviceContext* context = GetCurrentContext();
    if (!HasCurrentVertices() || !context)
        return;
    const uint32 vertexCount = GetCurrentVertexCount();
    context->ApplyRenderStates();
    if (iPrimitiveKind >= sizeof kPrimitiveModes / sizeof kPrimitiveModes[0])
    {
        Log::Warning(LogCategory::kRendering, "Unknown Primitive Type");
        return;
    }
    const GLenum mode = kPrimitiveModes[iPrimitiveKind];
    const GFXIndexBuffer* indices = pInputDatas->pIndexBuffer;
    if (indices)
    {
        // The draw calls below pass GL_UNSIGNED_SHORT, so indices of another size would be
        // misread.
        if (indices->GetIndexSize() != 2)
        {
            Log::Warning(LogCategory::kRendering, "Bad Index Size");
            return;
        }
        uint32 count = indices->GetDrawCount();
        // The second count can only shorten a shadow receiver draw, never lengthen it.
        if ((iDrawSourceFlags & kDrawSourceShadowReceiver) && indices->GetSecondDrawCount() < count)
            count = indices->GetSecondDrawCount();
        // Indices come from packs: one past the vertices would make GL read outside them. A static
        // buffer knows its range; others are looked through.
        const bool rangeKnown = indices->GetDynamicKind() != GFXBufferData::kDynamicDevice && indices->GetMaxIndex() != 0xFFFFFFFF;
        // With 100 vertices, index 99 passes and 100 is refused. The maximum 0xFFFFFFFF stands for
        // unknown and leads to a scan of the first `count` indices; an empty draw skips the check.
        if (count && (rangeKnown ? indices->GetMaxIndex() : indices->FindMaxIndex(count)) >= vertexCount)
        {
            Log::Warning(LogCategory::kRendering, "Index past the end of the vertex buffer");
            return;
        }
        if (indices->GetDeviceBuffer())
            context->DrawIndexed(mode, 0, count, GL_UNSIGNED_SHORT, indices->GetDeviceBuffer());
        else if (indices->GetData())
            context->DrawIndexedFromMemory(mode, 0, count, GL_UNSIGNED_SHORT, indices->GetData());
        oFrameStatistics.iDrawCalls += 1;
        oFrameStatistics.iTriangles += CountTriangles(iPrimitiveKind, count);
        // Indexed draws add the whole vertex buffer here, however few of its vertices the indices
        // use.
        oFrameStatistics.iVertices += vertexCount;
        return;
    }
    uint32 first = 0, count = 0;
    GetDrawRange(first, count);
    // A ring of one buffer drawn while another is current is cut to what the current one holds.
    if (first > vertexCount)
        first = vertexCount;
    // `first` has to be cut before this, or the subtraction could wrap. With 100 vertices, a range
    // of 50 from 80 shrinks to 20, and one that starts at 120 becomes empty at 100.
    if (count > vertexCount - first)
        count = vertexCount - first;
    context->DrawArrays(mode, first, count);
    oFrameStatistics.iDrawCalls += 1;
    oFrameStatistics.iTriangles += CountTriangles(iPrimitiveKind, count);
    oFrameStatistics.iVertices += count;
}
}
