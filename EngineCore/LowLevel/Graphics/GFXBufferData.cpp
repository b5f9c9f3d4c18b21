#include "EngineCore/LowLevel/Graphics/GFXBufferData.h"

#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"

#include <cstring>

namespace Quorin::EngineCore
{
GFXBufferData::~GFXBufferData() { DestroyData(); }

bool GFXBufferData::AllocateStorage(uint32 size, bool zeroed, uint8*& data) const
{
    data = nullptr;
    if (!size)
        return true;
    data = static_cast<uint8*>(Memory::Allocate(size, iTag, __FILE__, __LINE__));
    if (data && zeroed)
        std::memset(data, 0, size);
    return data != nullptr;
}

bool GFXBufferData::AllocateData(uint32 count, uint32 elementSize, uint8 dynamicKind, uint32 creationWord, const GFXBufferObjectHost* host,
                                 bool zeroed)
{
    DestroyData();
    uint32 size = 0;
    if (!Memory::GetBlockSize(count, elementSize, 0, size))
        return false;
    uint8* data = nullptr;
    if (!AllocateStorage(size, zeroed, data))
        return false;
    pData = data;
    iCount = count;
    iElementSize = elementSize;
    iDynamicKind = dynamicKind;
    iCreationWord = creationWord;
    oHost = host ? *host : GFXBufferObjectHost{};
    // Without a device buffer the data is drawn from client memory: not a failure.
    bDeviceBufferDue = !zeroed;
    if (zeroed)
        CreateDeviceBuffer();
    return true;
}

bool GFXBufferData::SetElementSize(uint32 elementSize)
{
    const GFXBufferObjectHost host = oHost;
    return AllocateData(iCount, elementSize, iDynamicKind, iCreationWord, &host);
}

void GFXBufferData::DestroyData()
{
    DestroyDeviceBuffer();
    if (pData)
        Memory::Free(pData, GetByteSize(), iTag);
    pData = nullptr;
    iCount = 0;
    EndLock();
    bDeviceBufferDue = false;
}

bool GFXBufferData::CreateDeviceBuffer(const void* data)
{
    if (iDynamicKind == kDynamicNone || !oHost.pfnCreate || !GetByteSize())
        return false;
    // The device's copy of a buffer a script sized counts against the script's budget too; refused,
    // the buffer is drawn from client memory.
    if (IsScriptSized() && !Memory::Charge(iTag, GetByteSize()))
        return false;
    const GFXBufferObjectSettings settings = {
        .iElementSize = iElementSize, .iByteSize = GetByteSize(), .bDynamic = iDynamicKind == kDynamicDevice, .pData = data};
    if (!oHost.pfnCreate(oHost.pDevice, bIndex, pDeviceBuffer, settings))
    {
        if (IsScriptSized())
            Memory::Discharge(iTag, GetByteSize());
        return false;
    }
    Memory::AddGraphicMemory(iTag, GetByteSize());
    return true;
}

void GFXBufferData::DestroyDeviceBuffer()
{
    if (!pDeviceBuffer)
        return;
    oHost.pfnDestroy(oHost.pDevice, bIndex, pDeviceBuffer);
    // A device that no longer runs keeps the slot; the record goes with the device's own lists.
    pDeviceBuffer = nullptr;
    Memory::RemoveGraphicMemory(iTag, GetByteSize());
    if (IsScriptSized())
        Memory::Discharge(iTag, GetByteSize());
}

bool GFXBufferData::Lock(uint8 mode, uint32 first, uint32 count, uint8 uploadHint)
{
    if (!iCount)
    {
        Log::Warning(LogCategory::kDebug, bIndex ? "Locking an empty index buffer" : "Locking an empty vertex buffer");
        return false;
    }
    // One lock state, not a count: a new lock replaces an open one, and its unlock ends both.
    if (first >= iCount)
        return false;
    if (!count)
        count = iCount - first;
    // Callers place ring ranges themselves: a range past the end is refused rather than trusted.
    if (uint64(first) + count > iCount)
        return false;
    iLockMode = mode;
    iUploadHint = uploadHint;
    iLockedOffset = first * iElementSize;
    iLockedSize = count * iElementSize;
    pLocked = pData + iLockedOffset;
    return true;
}

void GFXBufferData::Unlock()
{
    if (pLocked && iLockMode != kLockRead && bDeviceBufferDue)
    {
        bDeviceBufferDue = false;
        CreateDeviceBuffer(pData);
    }
    else if (pLocked && iLockMode != kLockRead && pDeviceBuffer)
        oHost.pfnUpdate(oHost.pDevice, bIndex, pDeviceBuffer,
                        {.iByteOffset = iLockedOffset, .iByteSize = iLockedSize, .pData = pLocked, .bOrphan = iUploadHint == kUploadRestart});
    EndLock();
}

void GFXBufferData::EndLock()
{
    pLocked = nullptr;
    iLockMode = iUploadHint = 0;
    iLockedOffset = iLockedSize = 0;
}

bool GFXBufferData::Resize(uint32 count)
{
    if (count == iCount)
        return true;
    uint32 size = 0;
    if (!Memory::GetBlockSize(count, iElementSize, 0, size))
        return false;
    // The new storage is made before the old one goes, so a failure loses nothing.
    uint8* data = nullptr;
    if (!AllocateStorage(size, true, data))
        return false;
    const uint32 kept = count < iCount ? count : iCount;
    if (kept)
        std::memcpy(data, pData, uint64(kept) * iElementSize);
    // A lock into the old storage ends with it; the new storage is uploaded whole below.
    EndLock();
    DestroyDeviceBuffer();
    if (pData)
        Memory::Free(pData, GetByteSize(), iTag);
    pData = data;
    iCount = count;
    if (CreateDeviceBuffer() && kept && Lock(kLockWrite, 0, kept, kUploadRestart))
        Unlock();
    return true;
}

bool GFXBufferData::SetDynamic(uint8 dynamicKind)
{
    if (dynamicKind == iDynamicKind && (pDeviceBuffer || dynamicKind == kDynamicNone))
        return true;
    DestroyDeviceBuffer();
    iDynamicKind = dynamicKind;
    if (!oHost.pfnCreate && GetDefaultHost())
        oHost = *GetDefaultHost();
    if (!CreateDeviceBuffer())
        return dynamicKind == kDynamicNone || !iCount;
    if (Lock(kLockWrite, 0, 0, kUploadRestart))
        Unlock();
    return true;
}
}
