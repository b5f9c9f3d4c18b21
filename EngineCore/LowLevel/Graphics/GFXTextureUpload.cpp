/*
 * Copies a texture's levels from memory into device storage in bounded slices and rations that
 * work per frame. Step keeps its place as a level, that level's offset and a row, so the next call
 * resumes there. The two Take functions spend a counter shared by every upload; Step does not
 * consult it, so the caller has to take a step first.
 */
#include "EngineCore/LowLevel/Graphics/GFXTextureUpload.h"

#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureHost.h"

namespace Quorin::EngineCore
{
GFXTextureUpload::GFXTextureUpload(const GFXTextureObject& object, const uint8* data, uint64 dataBytes)
    : oObject(object), pData(data), iDataBytes(dataBytes)
{
}

bool GFXTextureUpload::TakeStorageStep()
{
    // One slice step leaves 3 of 4, and storage then waits for the next BeginFrame.
    if (iStepsLeft < kStepsPerFrame)
        return false;
    iStepsLeft = 0;
    return true;
}

bool GFXTextureUpload::TakeSliceStep()
{
    if (iStepsLeft == 0)
        return false;
    --iStepsLeft;
    return true;
}

bool GFXTextureUpload::Step(const GFXTextureHost& host)
{
    uint64 written = 0;
    while (!bFailed && iLevel < oObject.iLevelCount && written < kSliceBytes)
    {
        // A side never drops below 1: level 3 of a 256x4 texture is 32x1.
        const uint32 width = oObject.iWidth >> iLevel ? oObject.iWidth >> iLevel : 1;
        const uint32 height = oObject.iHeight >> iLevel ? oObject.iHeight >> iLevel : 1;
        const uint64 rowBytes = GFXTexture::GetLevelBytes(oObject.iFormat, width, 1);
        const uint64 fit = rowBytes ? (kSliceBytes - written) / rowBytes : 0;
        // A row wider than the slice still goes whole, as the only one of its step.
        if (fit == 0 && written)
            break;
        // Rows of 4096 bytes go 32 to a full step; the remaining rows of the level cap that.
        const uint32 rows = fit == 0 ? 1 : (fit < height - iRow ? uint32(fit) : height - iRow);
        const uint64 offset = iLevelOffset + uint64(iRow) * rowBytes, bytes = uint64(rows) * rowBytes;
        if (!rowBytes || offset + bytes > iDataBytes ||
            !host.pfnUpdateTextureObject(host.pDevice, oObject.iName,
                                         {.iLevel = int32(iLevel),
                                          .iX = 0,
                                          .iY = iRow,
                                          .iWidth = width,
                                          .iHeight = rows,
                                          .pData = pData + offset,
                                          .iDataSize = uint32(bytes),
                                          .iSourceFormat = oObject.iFormat}))
        {
            // The failure sticks: later calls write nothing and return false.
            bFailed = true;
            break;
        }
        written += bytes;
        iRow += rows;
        if (iRow == height)
        {
            iLevelOffset += GFXTexture::GetLevelBytes(oObject.iFormat, width, height);
            iRow = 0;
            ++iLevel;
        }
    }
    return !bFailed && iLevel >= oObject.iLevelCount;
}
}
