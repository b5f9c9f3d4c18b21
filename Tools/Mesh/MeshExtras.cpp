#include "Tools/Mesh/MeshExtras.h"

#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "Tools/Mesh/MeshLayout.h"

#include <cstdio>

namespace Quorin::Tools
{
namespace
{
using namespace EngineCore;
using Component = GFXVertexBuffer::Component;

void WriteColor(GFXVertexBuffer& vertices, uint32 vertex, uint32 color)
{
    uint8* bytes = vertices.GetLockedComponent<uint8>(vertex, GFXVertexBuffer::kColor);
    for (uint32 i = 0; i < 4; ++i)
        bytes[i] = uint8(color >> (24 - 8 * i));
}

// The subset's vertices moved into the layout that adds `wanted` to what they hold, or to the
// smallest such layout that also holds colours and then the second set; colours it adds start white.
// Returns the buffer to write through, locked for writing, or null.
GFXVertexBuffer* WidenLayout(GFXMeshSubset& subset, uint32 wanted, std::string& error)
{
    GFXVertexBuffer* vertices = subset.GetVertexBuffer();
    if (!vertices || !vertices->GetVertexCount())
    {
        error = "the subset has no vertices";
        return nullptr;
    }
    uint32 components = MeshLayout::GetComponents(vertices->GetFormat()) | wanted;
    uint8 format = MeshLayout::FindFormat(components);
    for (Component extra : {GFXVertexBuffer::kColor, GFXVertexBuffer::kTexCoord1})
        if (!format)
            format = MeshLayout::FindFormat(components |= MeshLayout::ComponentBit(extra));
    if (!format)
    {
        error = "no vertex layout holds these components together";
        return nullptr;
    }
    if (format != vertices->GetFormat())
    {
        GFXVertexBuffer* widened = MeshLayout::CopyInFormat(*vertices, format);
        if (!widened)
        {
            error = "the vertices cannot be copied";
            return nullptr;
        }
        subset.SetVertexBuffer(widened);
        widened->Release();
        vertices = widened;
    }
    if (!vertices->Lock(GFXBufferData::kLockReadWrite, 0, 0, 0))
    {
        error = "the vertices cannot be locked";
        return nullptr;
    }
    return vertices;
}

// The subset's indices, or its vertices in order when it has none.
std::vector<uint32> ReadIndices(const GFXMeshSubset& subset)
{
    std::vector<uint32> indices;
    if (const GFXIndexBuffer* buffer = subset.GetIndexBuffer())
        for (uint32 i = 0; i < buffer->GetIndexCount(); ++i)
            indices.push_back(buffer->ReadIndex(i));
    else if (const GFXVertexBuffer* vertices = subset.GetVertexBuffer())
        for (uint32 v = 0; v < vertices->GetVertexCount(); ++v)
            indices.push_back(v);
    return indices;
}

// A static buffer of `indices`, 2-byte ones when every index fits (the only size a GLES 1 device draws).
GFXIndexBuffer* MakeIndexBuffer(const std::vector<uint32>& indices)
{
    uint32 largest = 0;
    for (uint32 index : indices)
        largest = index > largest ? index : largest;
    GFXIndexBuffer* buffer = nullptr;
    if (indices.empty() || !GFXIndexBuffer::Create(largest < 65536 ? 2 : 4, GFXBufferData::kDynamicStatic, 0, uint32(indices.size()), buffer, nullptr))
        return nullptr;
    if (!buffer->Lock(GFXBufferData::kLockWrite, 0, 0, 0))
    {
        buffer->Release();
        return nullptr;
    }
    for (uint32 i = 0; i < indices.size(); ++i)
        buffer->WriteIndex(i, indices[i]);
    buffer->Unlock();
    return buffer;
}

// Strip triangle i keeps its winding only at even positions, so each triangle after the first starts
// at one: the previous last corner and this first corner repeated make the triangles between empty.
std::vector<uint32> ToStrip(const std::vector<uint32>& list)
{
    std::vector<uint32> strip;
    for (size_t t = 0; t + 3 <= list.size(); t += 3)
    {
        if (!strip.empty())
        {
            strip.push_back(strip.back());
            strip.push_back(list[t]);
            if (strip.size() % 2)
                strip.push_back(list[t]);
        }
        strip.insert(strip.end(), list.begin() + long(t), list.begin() + long(t) + 3);
    }
    return strip;
}

// The centre and rim of a list whose triangles turn about their common first corner, each beginning
// at the corner where the last ended; empty for any other list.
std::vector<uint32> ToFan(const std::vector<uint32>& list)
{
    std::vector<uint32> fan;
    for (size_t t = 0; t + 3 <= list.size(); t += 3)
    {
        if (fan.empty())
            fan.assign(list.begin(), list.begin() + 3);
        else if (list[t] != fan[0] || list[t + 1] != fan.back())
            return {};
        else
            fan.push_back(list[t + 2]);
    }
    return fan;
}

std::vector<uint32> ToLines(const std::vector<uint32>& list)
{
    std::vector<uint32> lines;
    for (size_t t = 0; t + 3 <= list.size(); t += 3)
        for (size_t c = 0; c < 3; ++c)
        {
            lines.push_back(list[t + c]);
            lines.push_back(list[t + (c + 1) % 3]);
        }
    return lines;
}
}

bool MeshExtras::SetColors(GFXMeshSubset& subset, const std::vector<uint32>& colors, std::string& error)
{
    if (colors.empty())
    {
        error = "no colours given";
        return false;
    }
    GFXVertexBuffer* vertices = WidenLayout(subset, MeshLayout::ComponentBit(GFXVertexBuffer::kColor), error);
    if (!vertices)
        return false;
    for (uint32 v = 0; v < vertices->GetVertexCount(); ++v)
        WriteColor(*vertices, v, colors[v % colors.size()]);
    vertices->Unlock();
    return true;
}

bool MeshExtras::SetTexCoordSet(GFXMeshSubset& subset, uint32 set, const Vector2& scale, const Vector2& offset, std::string& error)
{
    if (set != 1 && set != 2)
    {
        error = "only sets 1 and 2 can be made";
        return false;
    }
    const Component target = set == 1 ? GFXVertexBuffer::kTexCoord1 : GFXVertexBuffer::kTexCoord2;
    if (set == 2 && !(subset.GetVertexBuffer() && subset.GetVertexBuffer()->HasComponent(GFXVertexBuffer::kTexCoord1)))
    {
        error = "set 2 needs set 1 first";
        return false;
    }
    GFXVertexBuffer* vertices = WidenLayout(subset, MeshLayout::ComponentBit(target), error);
    if (!vertices)
        return false;
    for (uint32 v = 0; v < vertices->GetVertexCount(); ++v)
    {
        const Vector2 uv = *vertices->GetLockedComponent<Vector2>(v, GFXVertexBuffer::kTexCoord0);
        *vertices->GetLockedComponent<Vector2>(v, target) = Vector2(uv.x * scale.x + offset.x, uv.y * scale.y + offset.y);
    }
    vertices->Unlock();
    return true;
}

bool MeshExtras::SetPrimitive(GFXMeshSubset& subset, uint32 kind, std::string& error)
{
    if (kind >= GFXMeshSubset::kPrimitiveTypeCount)
    {
        error = "unknown primitive kind";
        return false;
    }
    if (subset.GetPrimitiveType() != GFXMeshSubset::kTriangleList)
    {
        error = "only a triangle list changes its primitive kind";
        return false;
    }
    // Its levels of detail hold triangle-list indices, which another kind would misread.
    if (kind != GFXMeshSubset::kTriangleList && subset.GetLODs().GetCount())
    {
        error = "the subset has levels of detail already: give --primitive before --lod";
        return false;
    }
    const std::vector<uint32> list = ReadIndices(subset);
    std::vector<uint32> indices;
    switch (kind)
    {
    case GFXMeshSubset::kTriangleList: indices = list; break;
    case GFXMeshSubset::kTriangleStrip: indices = ToStrip(list); break;
    case GFXMeshSubset::kTriangleFan: indices = ToFan(list); break;
    case GFXMeshSubset::kLineList: indices = ToLines(list); break;
    default:
        // The fan's outline: out from the centre, round the rim and back.
        indices = ToFan(list);
        if (!indices.empty())
            indices.push_back(indices[0]);
        break;
    }
    if (indices.empty())
    {
        error = list.size() < 3 ? "the subset has no triangle" : "the triangles do not turn about a common first corner";
        return false;
    }
    GFXIndexBuffer* buffer = MakeIndexBuffer(indices);
    if (!buffer)
    {
        error = "the indices cannot be stored";
        return false;
    }
    subset.SetIndexBuffer(buffer);
    buffer->Release();
    subset.SetPrimitiveType(kind);
    return true;
}

bool MeshExtras::AddLOD(GFXMeshSubset& subset, float threshold, const std::vector<uint32>& indices, std::string& error)
{
    // The renderer walks the levels while their thresholds are above the screen size (at most 1, at
    // least 0), so a level at or below 0, or not below the one before, is never drawn.
    const auto& lods = subset.GetLODs();
    const float last = lods.GetCount() ? lods[lods.GetCount() - 1].fThreshold : 0.0f;
    char text[128];
    if (!(threshold > 0.0f))
        return std::snprintf(text, sizeof text, "a threshold of %g is never drawn: screen sizes are 0 or more", double(threshold)), error = text, false;
    if (lods.GetCount() && !(threshold < last))
        return std::snprintf(text, sizeof text, "the threshold %g is not below the last level's %g: the level would never be drawn", double(threshold), double(last)),
               error = text, false;
    // Whole primitives of the subset's kind: the device drops the indices left over.
    static constexpr struct
    {
        uint32 iLeast, iMultiple;
        const char* pWhat;
    } kCounts[GFXMeshSubset::kPrimitiveTypeCount] = {{3, 3, "a triangle list takes whole triangles (3 indices each)"},
                                                     {3, 1, "a strip takes 3 indices or more"},
                                                     {3, 1, "a fan takes 3 indices or more"},
                                                     {2, 2, "lines take whole lines (2 indices each)"},
                                                     {2, 1, "a line strip takes 2 indices or more"}};
    const auto& rule = kCounts[subset.GetPrimitiveType() < GFXMeshSubset::kPrimitiveTypeCount ? subset.GetPrimitiveType() : 0];
    if (indices.size() < rule.iLeast || indices.size() % rule.iMultiple)
        return error = std::to_string(indices.size()) + " indices: " + rule.pWhat, false;
    const uint32 count = subset.GetVertexBuffer() ? subset.GetVertexBuffer()->GetVertexCount() : 0;
    for (uint32 index : indices)
        if (index >= count)
        {
            error = "index " + std::to_string(index) + " names no vertex";
            return false;
        }
    GFXIndexBuffer* buffer = MakeIndexBuffer(indices);
    if (!buffer)
    {
        error = "no indices given";
        return false;
    }
    subset.AddLOD(buffer, threshold);
    buffer->Release();
    return true;
}
}
