/*
 * Manages vertex buffers whose layouts come from one fixed table of strides and component offsets.
 * Creation validates the format number, copies the table row's offsets into the buffer and then
 * allocates the data; copying, comparing and converting all work from those offsets, so that they
 * need no code per format. Format numbers start at 1, hence the subtraction at each table access.
 * The code that changes or copies vertices locks the buffers around its work, while the influence
 * limit and the reversed-layout flag are globals shared by all buffers.
 */
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/Matrix44.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace Quorin::EngineCore
{
namespace
{
// One table row. An offset of -1 means that the format lacks the component, so an offset must be
// tested before it is added to a vertex pointer.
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

// Bytes of each component.
constexpr uint8 kComponentSizes[GFXVertexBuffer::kComponentCount] = {12, 12, 8, 8, 8, 4, 4, 4, 16};

// Stays between 1 and kMaxInfluences because the setter clamps: a request for 0 gives 1.
uint8 gMaxInfluences = GFXVertexBuffer::kMaxInfluences;
bool gReversedLayouts = false;

// A difference equal to the tolerance already counts as different. The negated test also makes a
// NaN unequal to everything, itself included.
bool Near(const float* a, const float* b, uint32 count, float tolerance)
{
    for (uint32 i = 0; i < count; ++i)
        if (!(std::fabs(a[i] - b[i]) < tolerance))
            return false;
    return true;
}
}

GFXVertexBuffer* GFXVertexBuffer::Allocate(uint8 dataTag)
{
    GFXVertexBuffer* created = new (QUORIN_HERE) GFXVertexBuffer(dataTag);
    if (!created)
        Log::Error(LogCategory::kRendering, "Not enough memory to allocate vertex buffer");
    return created;
}

int8 GFXVertexBuffer::GetFormatOffset(uint8 format, Component component)
{
    return GetFormatStride(format) ? kVertexFormats[format - 1].aOffsets[component] : -1;
}

// The format is not checked here, so callers must pass a valid number. The stride is not touched
// either: a buffer that already has data may only switch to a format of the same stride.
void GFXVertexBuffer::SetFormat(uint8 format)
{
    iFormat = format;
    std::memcpy(aComponentOffsets, kVertexFormats[format - 1].aOffsets, sizeof aComponentOffsets);
}

void GFXVertexBuffer::SetMaxSkinningInfluences(uint8 count) { gMaxInfluences = count < 1 ? 1 : (count > kMaxInfluences ? kMaxInfluences : count); }

uint8 GFXVertexBuffer::GetMaxSkinningInfluences() { return gMaxInfluences; }

void GFXVertexBuffer::SetUsesReversedVertexLayouts(bool reversed) { gReversedLayouts = reversed; }

bool GFXVertexBuffer::UsesReversedVertexLayouts() { return gReversedLayouts; }

// Reorders the components in place, from format 6 to 16 or from 1 to 17; both pairs keep their
// stride (24 and 32 bytes). Any other pair returns false, including a buffer that has been
// converted before.
bool GFXVertexBuffer::ConvertFormat(uint8 format)
{
    if (!((iFormat == 6 && format == 16) || (iFormat == 1 && format == 17)) || !Lock(kLockReadWrite, 0, 0, kUploadRestart))
        return false;
    uint8* data = static_cast<uint8*>(GetLockedPointer());
    uint8 vertex[64];
    for (uint32 v = 0; v < GetVertexCount(); ++v, data += GetStride())
    {
        // The old and new places overlap, so each vertex is read from a copy. From 6 to 16 the
        // position moves from 0 to 12, the colour from 12 to 8 and the texture coordinates from 16
        // to 0. The largest stride in the table is 60, so 64 bytes are enough.
        std::memcpy(vertex, data, GetStride());
        for (uint32 c = 0; c < kComponentCount; ++c)
            if (aComponentOffsets[c] >= 0)
                std::memcpy(data + kVertexFormats[format - 1].aOffsets[c], vertex + aComponentOffsets[c], kComponentSizes[c]);
    }
    // Must follow the loop, which still reads the old offsets from aComponentOffsets.
    SetFormat(format);
    Unlock();
    return true;
}

bool GFXVertexBuffer::CopyVertices(GFXVertexBuffer* source, uint32 sourceFirst, uint32 destinationFirst, uint32 count, const Matrix44* transform)
{
    if (!source || source == this || !source->Lock(kLockRead, sourceFirst, count, 0))
        return false;
    if (!Lock(kLockWrite, destinationFirst, count, 0))
    {
        source->Unlock();
        return false;
    }
    const uint8* from = static_cast<const uint8*>(source->GetLockedPointer());
    uint8* to = static_cast<uint8*>(GetLockedPointer());
    // A count of 0 means as many vertices as the destination's lock covers, so the source must
    // hold that many from sourceFirst on.
    if (!count)
        count = GetLockedSize() / GetStride();
    // Equal formats copy whole vertices. Otherwise only components present in both formats are
    // copied, and the destination's other components keep their bytes.
    if (source->iFormat == iFormat)
        std::memcpy(to, from, uint64(count) * GetStride());
    else
    {
        // Tangents stay behind: they belong to the subset's tangent buffer.
        auto copy = [&](uint32 v, Component c, uint32 size) {
            if (aComponentOffsets[c] >= 0 && source->aComponentOffsets[c] >= 0)
                std::memcpy(to + uint64(v) * GetStride() + aComponentOffsets[c], from + uint64(v) * source->GetStride() + source->aComponentOffsets[c], size);
        };
        // Joint indices mean nothing without their weights, so the two are copied together. Every
        // format in the table that has one has the other.
        const bool skinned = aComponentOffsets[kWeights] >= 0 && source->aComponentOffsets[kWeights] >= 0;
        for (uint32 v = 0; v < count; ++v)
        {
            for (Component c : {kPosition, kNormal, kColor, kTexCoord0, kTexCoord1, kTexCoord2})
                copy(v, c, kComponentSizes[c]);
            if (skinned)
                copy(v, kIndices, kComponentSizes[kIndices]), copy(v, kWeights, kComponentSizes[kWeights]);
        }
    }
    // Works in place on the destination after the copy, so the source keeps its values.
    if (transform)
    {
        if (aComponentOffsets[kPosition] >= 0)
            transform->TransformPoints(count, to + aComponentOffsets[kPosition], GetStride(), to + aComponentOffsets[kPosition], GetStride());
        if (aComponentOffsets[kNormal] >= 0)
            transform->TransformVectors(count, to + aComponentOffsets[kNormal], GetStride(), to + aComponentOffsets[kNormal], GetStride());
    }
    Unlock();
    source->Unlock();
    return true;
}

// Formats not listed here compare as different, even a vertex with itself. Matching within a
// tolerance does not chain: texture coordinates of 0, 0.0009 and 0.0018 match their neighbours,
// but the first does not match the last.
bool GFXVertexBuffer::Compare(uint32 a, uint32 b) const
{
    switch (iFormat)
    {
    case 1: case 2: case 3: case 5: case 6: case 7: case 9: case 10: case 16: case 17: case 19:
        break;
    default:
        return false;
    }
    const uint8* va = GetData() + uint64(a) * GetStride();
    const uint8* vb = GetData() + uint64(b) * GetStride();
    auto floats = [&](Component c) {
        return std::make_pair(reinterpret_cast<const float*>(va + aComponentOffsets[c]), reinterpret_cast<const float*>(vb + aComponentOffsets[c]));
    };
    for (uint32 c = 0; c < kComponentCount; ++c)
    {
        if (aComponentOffsets[c] < 0 || c == kTangent)
            continue;
        // Packed components must match byte for byte; the others are compared as floats, with a
        // tighter tolerance for the position.
        if (c == kColor || c == kWeights || c == kIndices)
        {
            if (std::memcmp(va + aComponentOffsets[c], vb + aComponentOffsets[c], kComponentSizes[c]) != 0)
                return false;
            continue;
        }
        const auto [fa, fb] = floats(Component(c));
        if (!Near(fa, fb, kComponentSizes[c] / 4, c == kPosition ? 0.0001f : 0.001f))
            return false;
    }
    return true;
}

// The 0 for an unknown format doubles as the validity test in GetFormatOffset and Create.
uint8 GFXVertexBuffer::GetFormatStride(uint8 format)
{
    return format >= kFirstFormat && format <= kLastFormat ? kVertexFormats[format - 1].iStride : 0;
}

// On failure the caller's pointer is null, as it is cleared first and set only once the data
// exists.
bool GFXVertexBuffer::Create(uint8 format, uint8 dynamicKind, uint32 creationWord, uint32 count, GFXVertexBuffer*& buffer,
                             const GFXBufferObjectHost* host, uint8 dataTag)
{
    buffer = nullptr;
    const uint8 stride = GetFormatStride(format);
    if (!stride)
        return false;
    GFXVertexBuffer* created = Allocate(dataTag);
    if (!created)
        return false;
    created->SetFormat(format);
    if (!created->AllocateData(count, stride, dynamicKind, creationWord, host))
    {
        Log::Error(LogCategory::kRendering, "Not enough memory to allocate vertex buffer data");
        created->Release();
        return false;
    }
    created->iDrawCount = count;
    buffer = created;
    return true;
}

// May delete the object, so the caller must not use its pointer afterwards.
void GFXVertexBuffer::Release()
{
    if (DropReference())
        delete this;
}

// Success sets the draw count to the full new size, replacing a smaller one set earlier; failure
// leaves it unchanged.
bool GFXVertexBuffer::Resize(uint32 count)
{
    if (!GFXBufferData::Resize(count))
        return false;
    iDrawCount = count;
    return true;
}
}
