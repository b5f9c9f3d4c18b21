/*
 * Checks a JPG file's header and sets up a decompressor that decodes straight at the side lengths
 * GetTargetSide gives. The decompressor gets its own copy of the compressed bytes and a pixel
 * block, with room for mip levels when the device supports them. RunDecompressor then carries on
 * from there.
 */
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureHost.h"
#include "EngineCore/LowLevel/Graphics/JPGDecompressor.h"

#include <cstring>

namespace Quorin::EngineCore
{
bool GFXTexture::LoadJPG(const String& path)
{
    File file;
    if (!OpenCandidate(path, file))
        return false;
    const uint8* data = file.GetData();
    const uint32 size = file.GetDataSize();
    uint32 width = 0, height = 0;
    if (data[0] != 0xFF && data[0] != 0xD8)
        return false;
    if (!ImageUtils::ReadJPGHeader(data, size, width, height))
    {
        Log::WarningF(LogCategory::kLoadSave, "The file \"%s\" doesn't appear to be a colour .jpg file !", path.GetBuffer());
        return false;
    }
    // Decoded straight at a size the device takes.
    const uint32 targetWidth = GetTargetSide(width), targetHeight = GetTargetSide(height);
    ImageUtils::JPGDecompressor* decoder = new (QUORIN_HERE) ImageUtils::JPGDecompressor();
    if (!decoder)
        return false;
    // A null here is caught below together with a failed pixel allocation, so one exit deletes the
    // decoder for both.
    uint8* compressed = decoder->AllocateCompressedData(size);
    // The chain creation would make is made by the decoder, in its own block.
    const GFXTextureHost* host = GetDeviceHost();
    const bool mipChain = host && host->pfnGetCaps(host->pDevice).bMipmaps;
    if (!compressed || !decoder->AllocatePixels(targetWidth, targetHeight, mipChain))
    {
        delete decoder;
        return false;
    }
    // The copy must come before Close, since data points into the file's buffer.
    std::memcpy(compressed, data, size);
    file.Close();
    return RunDecompressor(decoder);
}
}
