#pragma once

#include "Tools/Texture/TextureImage.h"

namespace Quorin::Tools
{
// Block compressors of the texture writers. They aim at files the engine reads back with the
// colours given where those are exact in the format (solid blocks of full or empty channels), not
// at the best quality: blocks are read left to right, block rows from the image's first row.
class TextureEncoders
{
public:
    // DXT1 (8-byte blocks), DXT3 and DXT5 (16-byte blocks).
    static std::vector<uint8> EncodeDXT(const TextureImage& image, uint32 blockBytes, bool interpolatedAlpha);
    // ATC RGB (8-byte blocks) or ATC with explicit alpha (16-byte blocks, 4 bits of alpha a texel
    // before the colour block); every colour block in the interpolating mode.
    static std::vector<uint8> EncodeATC(const TextureImage& image, bool explicitAlpha);
    // The four colours of an interpolating ATC colour block, as R, G, B of 0 to 255.
    static void ExpandATCColours(uint16 first, uint16 second, int32 palette[4][3]);
    // ETC1 in individual mode: two 2 by 4 halves, each its mean colour with the smallest modifiers.
    static std::vector<uint8> EncodeETC1(const TextureImage& image);
    // PVRTC version 1, every block its mean colour (opaque when every pixel is): one word of zero
    // modulation and one of colours, in the format's interleaved block order.
    static std::vector<uint8> EncodePVRTC(const TextureImage& image, bool twoBit);
};
}
