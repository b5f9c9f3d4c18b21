/*
 * Moves a subset's vertices from one vertex format to another by treating each format as a bit
 * mask of the components it holds. SetComponents looks the wanted mask up with FindFormat, has
 * CopyInFormat build a buffer in that format and puts it in the subset. Format 0 stands for "no
 * match" throughout.
 */
#include "Tools/Mesh/MeshLayout.h"

#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <algorithm>

namespace Quorin::Tools
{
using namespace EngineCore;

namespace
{
// Components outside this list are invisible to GetComponents, and so to the match in FindFormat.
constexpr GFXVertexBuffer::Component kLayoutComponents[] = {GFXVertexBuffer::kPosition,  GFXVertexBuffer::kNormal,    GFXVertexBuffer::kTexCoord0,
                                                            GFXVertexBuffer::kTexCoord1, GFXVertexBuffer::kTexCoord2, GFXVertexBuffer::kColor,
                                                            GFXVertexBuffer::kWeights,   GFXVertexBuffer::kIndices};
}

uint32 MeshLayout::GetComponents(uint8 format)
{
    uint32 held = 0;
    for (GFXVertexBuffer::Component component : kLayoutComponents)
        if (GFXVertexBuffer::GetFormatOffset(format, component) >= 0)
            held |= ComponentBit(component);
    return held;
}

uint8 MeshLayout::FindFormat(uint32 components)
{
    // The lowest matching format wins. A position offset of 0 or a negative one (no position)
    // passes. An empty mask matches nothing, so it gives 0 even if some format holds none of the
    // listed components.
    for (uint8 format = GFXVertexBuffer::kFirstFormat; format <= GFXVertexBuffer::kLastFormat; ++format)
        if (GFXVertexBuffer::GetFormatOffset(format, GFXVertexBuffer::kPosition) <= 0 && components && GetComponents(format) == components)
            return format;
    return 0;
}

bool MeshLayout::SetComponents(GFXMeshSubset& subset, uint32 components, std::string& error)
{
    GFXVertexBuffer* vertices = subset.GetVertexBuffer();
    const uint8 format = FindFormat(components);
    if (!vertices || !vertices->GetVertexCount())
        return (error = "the subset has no vertices", false);
    if (!format)
        return (error = "no vertex layout holds exactly these components", false);
    // Dropping the weights would leave the subset's joint list naming nothing.
    if (vertices->HasComponent(GFXVertexBuffer::kWeights) && !(components & ComponentBit(GFXVertexBuffer::kWeights)))
        return (error = "the subset is skinned", false);
    // The subset keeps its own buffer here, so nothing is copied.
    if (format == vertices->GetFormat())
        return true;
    GFXVertexBuffer* copy = CopyInFormat(*vertices, format);
    if (!copy)
        return (error = "the vertices cannot be copied", false);
    subset.SetVertexBuffer(copy);
    // Gives up the reference from creation; the subset holds its own by now.
    copy->Release();
    return true;
}

GFXVertexBuffer* MeshLayout::CopyInFormat(GFXVertexBuffer& source, uint8 format)
{
    GFXVertexBuffer* buffer = nullptr;
    if (!GFXVertexBuffer::Create(format, source.GetDynamicKind(), 0, source.GetVertexCount(), buffer, nullptr))
        return nullptr;
    // A source without vertices skips the copy and gives an empty buffer, not a failure.
    if (source.GetVertexCount() && !buffer->CopyVertices(&source, 0, 0, 0, nullptr))
    {
        buffer->Release();
        return nullptr;
    }
    if (!source.HasComponent(GFXVertexBuffer::kColor) && buffer->HasComponent(GFXVertexBuffer::kColor) &&
        buffer->Lock(GFXBufferData::kLockReadWrite, 0, 0, 0))
    {
        for (uint32 v = 0; v < buffer->GetVertexCount(); ++v)
            std::fill_n(buffer->GetLockedComponent<uint8>(v, GFXVertexBuffer::kColor), 4, uint8(255));
        buffer->Unlock();
    }
    return buffer;
}
}
