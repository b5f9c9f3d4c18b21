#pragma once

#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureObject.h"

namespace Quorin::EngineCore
{
struct GFXTextureHost;

// Fills the levels of a device texture whose storage is already made, from a block of plain pixels
// that outlives it, a bounded number of bytes at a time: a large image reaches the device over a few
// frames instead of holding one up. The texture is not drawn until every level is there.
class GFXTextureUpload : public TaggedObject<kMemoryTagTextures>
{
public:
    // Bytes written at most by one step (whole rows, at least one).
    static constexpr uint32 kSliceBytes = 128 * 1024;
    // Every texture on its way to the device draws its steps from one budget a frame, whoever polls
    // it (the pending-resource pass, the terrain's streaming), so that textures arriving together
    // do not pile their work into one frame: making a texture's storage takes a frame's whole
    // budget, writing a slice one step of it. Work finished outside frames takes none.
    static constexpr uint32 kStepsPerFrame = 4;
    static void BeginFrame() { iStepsLeft = kStepsPerFrame; }
    // True, spending the whole budget, while none of this frame's is spent.
    static bool TakeStorageStep();
    static bool TakeSliceStep();

    // `object` names the device texture, its format, size and level count; `data` holds its levels
    // one after the other.
    GFXTextureUpload(const GFXTextureObject& object, const uint8* data, uint64 dataBytes);

    // Writes the next rows; true once every level is written, false while some remain or when the
    // device refused a slice (`HasFailed`).
    bool Step(const GFXTextureHost& host);
    [[nodiscard]] bool HasFailed() const { return bFailed; }
    [[nodiscard]] const GFXTextureObject& GetObject() const { return oObject; }
    // The device texture, for releasing storage left unfinished.
    [[nodiscard]] GFXTextureObject& GetStorage() { return oObject; }

private:
    static inline uint32 iStepsLeft = kStepsPerFrame;

    GFXTextureObject oObject;
    const uint8* pData;
    uint64 iDataBytes;
    // Where the next step starts: the level, its first byte in the data and the row within it.
    uint32 iLevel = 0;
    uint64 iLevelOffset = 0;
    uint32 iRow = 0;
    bool bFailed = false;
};
}
