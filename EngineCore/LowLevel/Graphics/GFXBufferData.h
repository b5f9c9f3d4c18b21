#pragma once

#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXBufferObjectHost.h"

namespace Quorin::EngineCore
{

// The storage that vertex and index buffers share: a CPU copy of `count` elements, the lock over a
// range of it, and the device buffer object that mirrors it (none for dynamic kind 2 or without a host).
class GFXBufferData
{
public:
    static constexpr uint8 kLockRead = 1;
    static constexpr uint8 kLockWrite = 2;
    static constexpr uint8 kLockReadWrite = 3;
    // Upload hints of a lock: the whole device store is re-specified first, or only the range written.
    static constexpr uint8 kUploadRestart = 1;
    static constexpr uint8 kUploadAppend = 2;
    static constexpr uint8 kDynamicStatic = 0;
    static constexpr uint8 kDynamicDevice = 1;
    static constexpr uint8 kDynamicNone = 2;

    // The device host that buffers built by loaders and geometry operations take; null without a
    // running device, and those buffers then live in client memory only.
    [[nodiscard]] static const GFXBufferObjectHost* GetDefaultHost() { return oDefaultHost.pfnCreate ? &oDefaultHost : nullptr; }
    static void SetDefaultHost(const GFXBufferObjectHost& host) { oDefaultHost = host; }

    [[nodiscard]] uint32 GetCount() const { return iCount; }
    [[nodiscard]] uint32 GetElementSize() const { return iElementSize; }
    [[nodiscard]] uint8 GetDynamicKind() const { return iDynamicKind; }
    [[nodiscard]] const uint8* GetData() const { return pData; }
    [[nodiscard]] GFXBufferObject* GetDeviceBuffer() const { return pDeviceBuffer; }
    [[nodiscard]] void* GetLockedPointer() const { return pLocked; }
    [[nodiscard]] uint32 GetLockedSize() const { return iLockedSize; }
    [[nodiscard]] uint8 GetLockMode() const { return iLockMode; }

    // Locks elements [first, first + count), `count` 0 meaning to the end; false for an empty or
    // outside range. An open lock is replaced, without upload.
    bool Lock(uint8 mode, uint32 first, uint32 count, uint8 uploadHint);
    // Uploads the locked range unless the lock was read-only.
    void Unlock();
    // Keeps the first min(old, new) elements; 0 frees everything. False, with the buffer unchanged,
    // when the new storage cannot be had.
    bool Resize(uint32 count);
    // Another dynamic kind: a kind drawn from a device buffer makes one (on the default host when the
    // buffer has none) and uploads the data. False when such a buffer cannot be had; the data stays.
    bool SetDynamic(uint8 dynamicKind);

protected:
    GFXBufferData(bool index, uint8 tag) : bIndex(index), iTag(tag) {}
    ~GFXBufferData();

    // Storage for `count` elements of `elementSize` and the device buffer, without upload. Zeroed
    // unless the caller is about to write every byte of it: then the device buffer waits for that
    // write and is made with the data in one call, rather than cleared by the driver and written over.
    bool AllocateData(uint32 count, uint32 elementSize, uint8 dynamicKind, uint32 creationWord, const GFXBufferObjectHost* host, bool zeroed = true);
    void DestroyData();
    // New zeroed storage of the same count, kind and device host for elements of `elementSize`.
    bool SetElementSize(uint32 elementSize);

private:
    // No block for 0 bytes.
    bool AllocateStorage(uint32 size, bool zeroed, uint8*& data) const;
    // With `data` (the whole store) the buffer is made holding it.
    bool CreateDeviceBuffer(const void* data = nullptr);
    // Forgets the lock without sending anything.
    void EndLock();
    void DestroyDeviceBuffer();
    [[nodiscard]] uint32 GetByteSize() const { return iCount * iElementSize; }
    [[nodiscard]] bool IsScriptSized() const { return iTag == kMemoryTagScriptValues; }

    const bool bIndex;
    const uint8 iTag;
    uint8 iDynamicKind = kDynamicStatic;
    uint8 iLockMode = 0;
    uint8 iUploadHint = 0;
    bool bDeviceBufferDue = false;
    uint32 iCount = 0;
    uint32 iElementSize = 0;
    uint32 iCreationWord = 0;
    uint8* pData = nullptr;
    uint8* pLocked = nullptr;
    uint32 iLockedOffset = 0;
    uint32 iLockedSize = 0;
    GFXBufferObjectHost oHost = {};
    GFXBufferObject* pDeviceBuffer = nullptr;
    static inline GFXBufferObjectHost oDefaultHost = {};
};
}
