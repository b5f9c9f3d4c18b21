#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include "EngineCore/LowLevel/Core/Log.h"

#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
struct VertexFormat
{
    uint8 iStride;
    int8 aOffsets[GFXVertexBuffer::kComponentCount];
};

// Position, normal, three texture-coordinate sets, colour, weights, joint indices, tangent.
constexpr VertexFormat kVertexFormats[GFXVertexBuffer::kLastFormat] = {
    {32, {0, 12, 24, -1, -1, -1, -1, -1, -1}},  {40, {0, 12, 24, -1, -1, -1, 32, 36, -1}}, {4, {-1, -1, -1, -1, -1, 0, -1, -1, -1}},
    {16, {-1, -1, -1, -1, -1, -1, -1, -1, 0}},  {16, {0, -1, -1, -1, -1, 12, -1, -1, -1}}, {24, {0, -1, 16, -1, -1, 12, -1, -1, -1}},
    {8, {-1, -1, 0, -1, -1, -1, -1, -1, -1}},   {44, {0, 12, 28, 36, -1, 24, -1, -1, -1}}, {40, {0, 12, 24, 32, -1, -1, -1, -1, -1}},
    {48, {0, 12, 24, 32, -1, -1, 40, 44, -1}},  {52, {0, 12, 28, 36, 44, 24, -1, -1, -1}}, {44, {0, 12, 28, -1, -1, 24, 36, 40, -1}},
    {52, {0, 12, 28, 36, -1, 24, 44, 48, -1}},  {60, {0, 12, 28, 36, 44, 24, 52, 56, -1}}, {36, {0, 12, 28, -1, -1, 24, -1, -1, -1}},
    {24, {12, -1, 0, -1, -1, 8, -1, -1, -1}},   {32, {20, 8, 0, -1, -1, -1, -1, -1, -1}},  {36, {24, 12, 0, -1, -1, 8, -1, -1, -1}},
    {16, {4, -1, -1, -1, -1, 0, -1, -1, -1}},   {20, {0, -1, 12, -1, -1, -1, -1, -1, -1}}, {20, {8, -1, 0, -1, -1, -1, -1, -1, -1}}};
}

uint8 GFXVertexBuffer::GetFormatStride(uint8 format)
{
    return format >= kFirstFormat && format <= kLastFormat ? kVertexFormats[format - 1].iStride : 0;
}

bool GFXVertexBuffer::Create(uint8 format, uint8 dynamicKind, uint32 creationWord, uint32 count, GFXVertexBuffer*& buffer,
                             const GFXBufferObjectHost* host)
{
    buffer = nullptr;
    const uint8 stride = GetFormatStride(format);
    if (!stride)
        return false;
    GFXVertexBuffer* created = new (QUORIN_HERE) GFXVertexBuffer();
    if (!created)
    {
        Log::Error(2, "Not enough memory to allocate vertex buffer");
        return false;
    }
    created->iFormat = format;
    std::memcpy(created->aComponentOffsets, kVertexFormats[format - 1].aOffsets, sizeof created->aComponentOffsets);
    if (!created->AllocateData(count, stride, dynamicKind, creationWord, host))
    {
        Log::Error(2, "Not enough memory to allocate vertex buffer data");
        created->Release();
        return false;
    }
    created->iDrawCount = count;
    buffer = created;
    return true;
}

void GFXVertexBuffer::Release()
{
    if (DropReference())
        delete this;
}

bool GFXVertexBuffer::Resize(uint32 count)
{
    if (!GFXBufferData::Resize(count))
        return false;
    iDrawCount = count;
    return true;
}
}
