/*
 * Keeps vertices in engine memory and mirrors them into an optional GL buffer. A lock hands out a
 * pointer into the memory copy and records its byte range; unlocking uploads that range if it was
 * locked for writing, then clears the record. A successful lock therefore needs an unlock before
 * the next lock or resize, which are refused until then. Ring locking builds on the same pair and
 * moves the draw range along.
 */
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDynamicVertexBuffer.h"

#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceLog.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXVertexFormat.h"

#include <cstring>

namespace Quorin::EngineCore
{
bool GFXDynamicVertexBuffer::Resize(GFXDevice& device, uint32 vertexCount)
{
    if (IsLocked())
        return false;
    const uint64 size = uint64(vertexCount) * oFormat.iStride;
    const uint32 oldSize = aData.GetCount();
    if (size > oldSize)
    {
        // Reserving comes before any field changes, so a failure here leaves the old contents and
        // count intact.
        if (size > 0xFFFFFFFFu || !aData.Reserve(size))
            return false;
        aData.AddEmpty(uint32(size - oldSize));
    }
    else
        aData.RemoveAt(uint32(size), uint32(oldSize - size));
    iVertexCount = vertexCount;
    iFirstVertex = iFirstVertex < vertexCount ? iFirstVertex : 0;
    iEndVertex = iEndVertex < vertexCount ? iEndVertex : 0;
    // A GL buffer has a fixed size: a new one takes the kept vertices.
    ReleaseBufferObject(device);
    if (vertexCount && device.CreateVertexBufferObject(pBufferObject, oFormat.iStride, uint32(size), true))
        device.UpdateVertexBufferObject(pBufferObject, 0, uint32(size), aData.GetData(), false);
    return true;
}

uint8* GFXDynamicVertexBuffer::Lock(LockMode mode, uint32 first, uint32 count, UploadHint hint)
{
    if (iVertexCount == 0)
    {
        Log::Warning(LogCategory::kRendering, "Locking an empty vertex buffer");
        return nullptr;
    }
    if (count == 0 && first < iVertexCount)
        count = iVertexCount - first;
    if (IsLocked() || count == 0 || uint64(first) + count > iVertexCount)
        return nullptr;
    iLockMode = mode;
    iLockHint = hint;
    // Resize caps the whole buffer at 0xFFFFFFFF bytes, so for a range inside it these 32-bit
    // products cannot overflow.
    iLockOffset = first * oFormat.iStride;
    iLockSize = count * oFormat.iStride;
    return aData.GetData() + iLockOffset;
}

void GFXDynamicVertexBuffer::Unlock(GFXDevice& device)
{
    if (iLockMode != kLockRead && pBufferObject)
        device.UpdateVertexBufferObject(pBufferObject, iLockOffset, iLockSize, aData.GetData() + iLockOffset, iLockHint == kUploadOrphan);
    iLockMode = iLockHint = 0;
    iLockOffset = iLockSize = 0;
}

uint8* GFXDynamicVertexBuffer::LockNextRange(uint32 count)
{
    if (count == 0 || count > iVertexCount || IsLocked())
        return nullptr;
    // A range that would end exactly at the last vertex starts the ring again as well.
    const bool wrap = uint64(iEndVertex) + count >= iVertexCount;
    // With 100 vertices and the end at 60, 30 more give [60, 90); a further 10 would reach 100, so
    // they wrap to [0, 10).
    const uint32 first = wrap ? 0 : iEndVertex;
    uint8* bytes = Lock(kLockWrite, first, count, wrap ? kUploadOrphan : kUploadRange);
    // The checks above rule out each reason Lock has to refuse, so the cursors move without
    // testing the pointer.
    iFirstVertex = first;
    iEndVertex = first + count;
    return bytes;
}

void GFXDynamicVertexBuffer::ReleaseBufferObject(GFXDevice& device) { device.DestroyVertexBufferObject(pBufferObject); }
}
