#pragma once

#include "EngineCore/LowLevel/Foundation/Array.h"

namespace Quorin::EngineCore
{
class GFXDevice;
struct GFXBufferObject;
struct GFXVertexFormat;

// A vertex buffer that immediate drawing rewrites every frame: the vertices in engine memory, a
// dynamic GL buffer behind them when the device offers one, and the ring cursors of the range drawn
// last. The device owns one per kind of immediate drawing.
class GFXDynamicVertexBuffer
{
public:
    enum LockMode : uint8
    {
        kLockRead = 1,
        kLockWrite = 2,
        kLockReadWrite = 3
    };
    // How an unlock reaches the GL buffer: the whole store re-specified first, so that a draw the GPU
    // still reads need not be waited for, or only the locked range written.
    enum UploadHint : uint8
    {
        kUploadOrphan = 1,
        kUploadRange = 2
    };

    explicit GFXDynamicVertexBuffer(const GFXVertexFormat& format) : oFormat(format) {}
    GFXDynamicVertexBuffer(const GFXDynamicVertexBuffer&) = delete;
    GFXDynamicVertexBuffer& operator=(const GFXDynamicVertexBuffer&) = delete;

    // Keeps the first min(old, new) vertices, new ones zeroed; the GL buffer follows the new size. False,
    // with the buffer unchanged, when memory runs out.
    bool Resize(GFXDevice& device, uint32 vertexCount);
    // The bytes of the vertices [first, first + count), `count` 0 meaning to the end. Null for an empty
    // range or one that leaves the buffer, and while a lock is held.
    uint8* Lock(LockMode mode, uint32 first, uint32 count, UploadHint hint);
    // Sends a written range to the GL buffer with the lock's hint.
    void Unlock(GFXDevice& device);
    // The ring: `count` vertices after the range drawn last, or from the start again, orphaning the GL
    // buffer, when they do not fit. Becomes the range drawn next.
    uint8* LockNextRange(uint32 count);
    // The range drawn next, within what the last lock wrote: a draw of several pieces sets each in turn.
    void SetDrawRange(uint32 first, uint32 end)
    {
        iFirstVertex = first < iVertexCount ? first : iVertexCount;
        iEndVertex = end < iVertexCount ? end : iVertexCount;
    }
    // The GL buffer goes; the vertices stay.
    void ReleaseBufferObject(GFXDevice& device);

    [[nodiscard]] const GFXVertexFormat& GetFormat() const { return oFormat; }
    [[nodiscard]] uint32 GetVertexCount() const { return iVertexCount; }
    [[nodiscard]] const uint8* GetData() const { return aData.GetData(); }
    [[nodiscard]] const GFXBufferObject* GetBufferObject() const { return pBufferObject; }
    [[nodiscard]] uint32 GetFirstVertex() const { return iFirstVertex; }
    [[nodiscard]] uint32 GetEndVertex() const { return iEndVertex; }
    [[nodiscard]] bool IsLocked() const { return iLockMode != 0; }

private:
    const GFXVertexFormat& oFormat;
    Array<uint8, kMemoryTagBuffers> aData;
    uint32 iVertexCount = 0;
    GFXBufferObject* pBufferObject = nullptr;
    uint32 iFirstVertex = 0;
    uint32 iEndVertex = 0;
    uint8 iLockMode = 0;
    uint8 iLockHint = 0;
    uint32 iLockOffset = 0;
    uint32 iLockSize = 0;
};
}
