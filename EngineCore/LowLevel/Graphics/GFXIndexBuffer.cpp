#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"

#include "EngineCore/LowLevel/Core/Log.h"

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
    return true;
}
}
