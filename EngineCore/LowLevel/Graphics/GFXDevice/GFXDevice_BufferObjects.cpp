/*
 * Creates, fills and deletes the GL buffer objects behind vertex and index data. The vertex and
 * index entry points differ only in target, list and capability flags, and lead into one shared
 * create, update and destroy. A buffer object is a heap record of GL name, byte size and usage,
 * reached through the caller's slot and entered in a device list. Binding here goes straight to GL
 * and ends on buffer 0, so the context is told first to forget the bindings it remembers.
 */
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXBufferObject.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXGLFunctions.h"

namespace Quorin::EngineCore
{
// The slot is cleared unread, so a record it still holds must be destroyed before this call. It
// stays null on every failure.
bool GFXDevice::CreateBufferObject(BufferObjectList& list, GFXBufferObject*& slot, const BufferObjectRequest& request)
{
    slot = nullptr;
    if (!IsInitialized() || !request.bAllowed)
        return false;
    const GFXGLFunctions& gl = GL();
    GLuint name = 0;
    gl.pfnGenBuffers(1, &name);
    // GL never generates 0 as a buffer name, so a 0 left here means that nothing was created.
    if (name == 0)
        return false;
    GFXBufferObject* record = QUORIN_NEW(GFXBufferObject, kMemoryTagBuffers);
    if (record == nullptr)
    {
        // Without a record nobody would know the name, and the GL buffer would leak.
        gl.pfnDeleteBuffers(1, &name);
        return false;
    }
    // The program back end streams its dynamic geometry; the fixed-function one only rewrites it.
    const uint32 dynamicUsage = pBackend ? pBackend->iDynamicBufferUsage : uint32(GL_DYNAMIC_DRAW);
    *record = {name, request.iByteSize, request.bDynamic ? dynamicUsage : uint32(GL_STATIC_DRAW)};
    slot = record;
    GFXDeviceContext::ForgetBufferBindings(0);
    gl.pfnBindBuffer(request.iTarget, name);
    // Null data is allowed: GL then allocates the size with undefined contents, for later updates
    // to fill.
    gl.pfnBufferData(request.iTarget, GLsizeiptr(request.iByteSize), request.pData, record->iUsage);
    // Left bound, the buffer would make GL read later client memory pointers as offsets into it.
    gl.pfnBindBuffer(request.iTarget, 0);
    // The record works without its entry; the list only serves the device's own bookkeeping.
    if (list.Find(record) == kNotFound)
        list.Add(record);
    return true;
}

bool GFXDevice::UpdateBufferObject(uint32 target, GFXBufferObject* record, uint32 byteOffset, uint32 byteSize, const void* data, bool orphan)
{
    // The sum is taken in 64 bits: offset 0xFFFFFFF0 with size 0x20 would wrap to 0x10 in 32 bits
    // and pass. A range that ends exactly at the size is accepted.
    if (record == nullptr || data == nullptr || uint64(byteOffset) + byteSize > record->iSize)
        return false;
    const GFXGLFunctions& gl = GL();
    GFXDeviceContext::ForgetBufferBindings(0);
    gl.pfnBindBuffer(target, record->iName);
    // Fresh storage of the same size and usage spares the wait for draws that still read the old
    // one. Whatever lies outside the updated range becomes undefined.
    if (orphan)
        gl.pfnBufferData(target, GLsizeiptr(record->iSize), nullptr, record->iUsage);
    gl.pfnBufferSubData(target, GLintptr(byteOffset), GLsizeiptr(byteSize), data);
    gl.pfnBindBuffer(target, 0);
    return true;
}

void GFXDevice::DestroyBufferObject(BufferObjectList& list, GFXBufferObject*& slot)
{
    if (!IsInitialized() || slot == nullptr)
        return;
    if (slot->iName != 0)
    {
        // GL may give a deleted name to a later buffer, which a remembered binding would then
        // mistake for the old one.
        GFXDeviceContext::ForgetBufferBindings(slot->iName);
        GL().pfnDeleteBuffers(1, &slot->iName);
    }
    const uint32 index = list.Find(slot);
    if (index != kNotFound)
        list.RemoveAt(index);
    // The record goes last, since its name and its address are needed for the steps above.
    Memory::Delete(slot, kMemoryTagBuffers);
    slot = nullptr;
}

// The unnamed argument is the element size, which GL does not need: its buffers are sized in
// bytes.
bool GFXDevice::CreateVertexBufferObject(GFXBufferObject*& slot, uint32, uint32 byteSize, bool dynamic, const void* data)
{
    return CreateBufferObject(aVertexBufferObjects, slot,
                              {.iTarget = GL_ARRAY_BUFFER,
                               .bAllowed = dynamic ? oCaps.bDynamicVertexBuffers : oCaps.bStaticVertexBuffers,
                               .iByteSize = byteSize,
                               .bDynamic = dynamic,
                               .pData = data});
}

bool GFXDevice::CreateIndexBufferObject(GFXBufferObject*& slot, uint32, uint32 byteSize, bool dynamic, const void* data)
{
    return CreateBufferObject(aIndexBufferObjects, slot,
                              {.iTarget = GL_ELEMENT_ARRAY_BUFFER,
                               .bAllowed = dynamic ? oCaps.bDynamicIndexBuffers : oCaps.bStaticIndexBuffers,
                               .iByteSize = byteSize,
                               .bDynamic = dynamic,
                               .pData = data});
}

bool GFXDevice::UpdateVertexBufferObject(GFXBufferObject* record, uint32 byteOffset, uint32 byteSize, const void* data, bool orphan)
{
    return UpdateBufferObject(GL_ARRAY_BUFFER, record, byteOffset, byteSize, data, orphan);
}

bool GFXDevice::UpdateIndexBufferObject(GFXBufferObject* record, uint32 byteOffset, uint32 byteSize, const void* data, bool orphan)
{
    return UpdateBufferObject(GL_ELEMENT_ARRAY_BUFFER, record, byteOffset, byteSize, data, orphan);
}

void GFXDevice::DestroyVertexBufferObject(GFXBufferObject*& slot) { DestroyBufferObject(aVertexBufferObjects, slot); }

void GFXDevice::DestroyIndexBufferObject(GFXBufferObject*& slot) { DestroyBufferObject(aIndexBufferObjects, slot); }
}
