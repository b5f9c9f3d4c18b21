#pragma once

#include "Tools/Texture/TextureImage.h"

#include <string>

namespace Quorin::Tools
{
// Reads the ordinary images the texture tool starts from: PNG (any kind: grey, RGB, palette, with or
// without alpha, 1 to 16 bits, interlaced or not), TGA (24 or 32 bits), JPEG (colour) and plain-text PPM ("P3", which keeps
// small pictures readable in a source tree). Images come out R,G,B,A, bottom row
// first. False, with a line saying why, for anything else or a damaged file.
class TextureImageReader
{
public:
    static bool Read(const std::vector<uint8>& bytes, TextureImage& image, std::string& error);
    static bool ReadPNG(const std::vector<uint8>& bytes, TextureImage& image, std::string& error);
    static bool ReadPlainPPM(const std::vector<uint8>& bytes, TextureImage& image, std::string& error);
};
}
