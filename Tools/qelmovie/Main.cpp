// Writes an Ogg Theora movie of known frames, with an optional sine tone as its Vorbis sound track:
// the movie content of tests, fuzz seeds and benchmarks.
// usage: qelmovie <file> <colours|bar> <width> <height> <frames per second> <frames> [<tone> <rate> <channels>]
#include "Tools/Movie/OggTheoraWriter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

int main(int argc, char** argv)
{
    if (argc != 7 && argc != 10)
    {
        std::fprintf(stderr, "usage: qelmovie <file> <colours|bar> <width> <height> <frames per second> <frames> [<tone> <rate> <channels>]\n");
        return 2;
    }
    Quorin::Tools::MovieSpec spec;
    const long width = std::atol(argv[3]), height = std::atol(argv[4]), rate = std::atol(argv[5]), frames = std::atol(argv[6]);
    const bool bar = std::strcmp(argv[2], "bar") == 0;
    if ((!bar && std::strcmp(argv[2], "colours") != 0) || width < 2 || width > 1920 || height < 2 || height > 1088 || rate < 1 || rate > 120 ||
        frames < 1 || frames > 10000)
    {
        std::fprintf(stderr, "qelmovie: pattern colours or bar, width 2..1920, height 2..1088, 1..120 frames a second, 1..10000 frames\n");
        return 2;
    }
    spec.iWidth = uint32_t(width);
    spec.iHeight = uint32_t(height);
    spec.iRateNumerator = uint32_t(rate);
    spec.iFrameCount = uint32_t(frames);
    if (argc == 10)
    {
        const double tone = std::atof(argv[7]);
        const long sampleRate = std::atol(argv[8]), channels = std::atol(argv[9]);
        if (tone <= 0.0 || sampleRate < 8000 || sampleRate > 192000 || channels < 1 || channels > 2)
        {
            std::fprintf(stderr, "qelmovie: the tone must be positive, its rate 8000..192000, its channels 1 or 2\n");
            return 2;
        }
        spec.iSampleRate = uint32_t(sampleRate);
        spec.iChannels = uint32_t(channels);
        spec.aSamples = Quorin::Tools::MakeSine(tone, double(frames) / double(rate), spec.iSampleRate, spec.iChannels, 0.5);
    }
    const Quorin::Tools::PaintMovieFrame paint = bar ? Quorin::Tools::PaintMovingBar(spec.iWidth, spec.iWidth / 8 ? spec.iWidth / 8 : 1, 2)
                                                     : Quorin::Tools::PaintSolidColours({0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x808080});
    const std::string bytes = Quorin::Tools::EncodeOggTheora(spec, paint);
    std::ofstream out(argv[1], std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out)
    {
        std::fprintf(stderr, "qelmovie: cannot write '%s'\n", argv[1]);
        return 1;
    }
    return 0;
}
