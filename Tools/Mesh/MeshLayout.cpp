#include "Tools/Mesh/MeshLayout.h"

#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <algorithm>

namespace Quorin::Tools
{
using namespace EngineCore;

GFXVertexBuffer* MeshLayout::CopyInFormat(GFXVertexBuffer& source, uint8 format)
{
    GFXVertexBuffer* buffer = nullptr;
    if (!GFXVertexBuffer::Create(format, source.GetDynamicKind(), 0, source.GetVertexCount(), buffer, nullptr))
        return nullptr;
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
