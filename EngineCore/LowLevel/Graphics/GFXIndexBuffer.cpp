#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"

#include "EngineCore/LowLevel/Core/Log.h"

#include <cstring>

namespace Quorin::EngineCore
{
bool GFXIndexBuffer::Create(uint8 indexSize, uint8 dynamicKind, uint32 creationWord, uint32 count, GFXIndexBuffer*& buffer,
                            const GFXBufferObjectHost* host)
{
    buffer = nullptr;
    if (indexSize != 2 && indexSize != 4)
        return false;
    GFXIndexBuffer* created = new (QUORIN_HERE) GFXIndexBuffer();
    if (!created)
    {
        Log::Error(0, "Not enough memory to allocate index buffer");
        return false;
    }
    if (!created->AllocateData(count, indexSize, dynamicKind, creationWord, host))
    {
        Log::Error(0, "Not enough memory to allocate Index buffer data");
        created->Release();
        return false;
    }
    created->iDrawCount = created->iSecondDrawCount = count;
    buffer = created;
    return true;
}

void GFXIndexBuffer::Release()
{
    if (DropReference())
        delete this;
}

bool GFXIndexBuffer::Resize(uint32 count)
{
    if (!GFXBufferData::Resize(count))
        return false;
    iDrawCount = iSecondDrawCount = count;
    ComputeIndexRange();
    return true;
}

void GFXIndexBuffer::Unlock()
{
    GFXBufferData::Unlock();
    ComputeIndexRange();
}

uint32 GFXIndexBuffer::ReadIndex(uint32 position) const
{
    // Indices are stored little-endian, as the host reads them.
    uint32 index = 0;
    std::memcpy(&index, GetData() + uint64(position) * GetIndexSize(), GetIndexSize());
    return index;
}

uint32 GFXIndexBuffer::FindMaxIndex(uint32 count) const
{
    if (count > GetCount())
        count = GetCount();
    uint32 largest = 0;
    for (uint32 i = 0; i < count; ++i)
    {
        const uint32 index = ReadIndex(i);
        largest = index > largest ? index : largest;
    }
    return largest;
}

void GFXIndexBuffer::ComputeIndexRange()
{
    if (GetDynamicKind() == kDynamicDevice)
    {
        iMinIndex = 0;
        iMaxIndex = 0xFFFFFFFF;
        return;
    }
    if (!GetData())
        return;
    uint32 smallest = 0xFFFFFFFF;
    for (uint32 i = 0; i < GetCount(); ++i)
    {
        const uint32 index = ReadIndex(i);
        smallest = index < smallest ? index : smallest;
    }
    iMinIndex = smallest;
    iMaxIndex = FindMaxIndex(GetCount());
}
}
