#pragma once

#include "Tools/Texture/TextureImage.h"

#include <string>

namespace Quorin::Tools
{
// Writes the engine's texture files from images: every kind the texture readers take, in each
// layout they name. Files are appended to `bytes`.
class TextureFileWriter
{
public:
    // DDS layout codes: 1 DXT1, 3 DXT3, 5 DXT5, 6 B,G,R, 7 B,G,R,A, 8 R5G6B5, 9 A4R4G4B4.
    enum DDSLayout : uint8
    {
        kDDSDXT1 = 1,
        kDDSDXT3 = 3,
        kDDSDXT5 = 5,
        kDDSBGR = 6,
        kDDSBGRA = 7,
        kDDSRGB565 = 8,
        kDDSARGB4444 = 9
    };
    // The bytes of metadata a version 3 header carries before any padding.
    static constexpr uint32 kPVRMetadataSize = 8;
    enum PVRHeader : uint8
    {
        kPVRLegacy,
        kPVRVersion3,
        // Version 3 with every header field in the other byte order.
        kPVRVersion3Swapped
    };

    // `mipCount` levels, each made from the one before; `zlib` writes the "DDZ " kind.
    static bool WriteDDS(const TextureImage& image, DDSLayout layout, uint32 mipCount, bool zlib, std::vector<uint8>& bytes);
    // 24 or 32 bits, raw or run-length, bottom or top row first; `frames` above 1 adds the "QelX"
    // frame-strip tag (the image then holds the frames stacked).
    static bool WriteTGA(const TextureImage& image, uint32 bitsPerPixel, bool runLength, bool topFirst, uint32 frames, std::vector<uint8>& bytes);
    static bool WriteJPG(const TextureImage& image, int32 quality, std::vector<uint8>& bytes);
    // PVRTC (`etc` false; 2 or 4 bits a pixel) or ETC1 in a PVR container: levels down from the image.
    static bool WritePVR(const TextureImage& image, PVRHeader header, bool etc, bool twoBit, uint32 mipCount, std::vector<uint8>& bytes);
    // 8-bit R,G,B (R,G,B,A when the image has alpha) texels in a version 3 PVR container, levels down
    // from the image: exact texels, and no block colour reaching across the picture's edges. False
    // for the legacy header, which has no such layout.
    static bool WritePlainPVR(const TextureImage& image, PVRHeader header, uint32 mipCount, std::vector<uint8>& bytes);
    // Gives the metadata of a little-endian version 3 file, which readers skip, `padding` more
    // bytes; false for any other file.
    static bool PadPVRMetadata(std::vector<uint8>& bytes, uint32 padding);
    // ATC RGB or ATC with explicit alpha in a KTX container: levels down from the image.
    static bool WriteATC(const TextureImage& image, bool explicitAlpha, uint32 mipCount, std::vector<uint8>& bytes);
    // A KTX container of the GL internal format with the levels' bytes as given.
    static void WriteKTX(uint32 glInternalFormat, uint32 width, uint32 height, const std::vector<std::vector<uint8>>& levels,
                         std::vector<uint8>& bytes);
    // A file of `path` from `bytes`; false when it cannot be written.
    static bool SaveFile(const std::string& path, const std::vector<uint8>& bytes);
};
}
