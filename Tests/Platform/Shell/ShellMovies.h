#pragma once

#include "Tools/Movie/OggTheoraWriter.h"

#include <string>

namespace Quorin::Testing
{
// The shell tests' movie: four frames of 32 x 16, red, green, blue, then white.
inline std::string FourColourMovieBytes()
{
    Tools::MovieSpec spec;
    spec.iWidth = 32;
    spec.iHeight = 16;
    spec.iFrameCount = 4;
    return Tools::EncodeOggTheora(spec, Tools::PaintSolidColours({0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF}));
}
}
