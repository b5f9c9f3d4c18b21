// Writes an Ogg Theora movie of known frames, with an optional sine tone as its Vorbis sound track:
// the movie content of tests, fuzz seeds and benchmarks.
// usage: qelmovie <file> <colours|bar> <width> <height> <frames per second> <frames> [<tone> <rate> <channels>]
#include "Tools/Common/ToolArguments.h"
#include "Tools/Common/WriterOutput.h"
#include "Tools/Movie/OggTheoraWriter.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc != 7 && argc != 10)
    {
        std::fprintf(stderr, "usage: qelmovie <file> <colours|bar> <width> <height> <frames per second> <frames> [<tone> <rate> <channels>]\n"
                             "  width 2 to 1920, height 2 to 1088, 1 to 120 frames a second, 1 to 10000 frames; a tone above\n"
                             "  0 Hz and below half the rate, at 8000 to 192000 Hz, 1 or 2 channels\n"
                             "  A game finds a movie as Resources/Movies/NAME.ogg.\n");
        return 2;
    }
    using Quorin::Tools::ToolArguments;
    Quorin::Tools::MovieSpec spec;
    const bool bar = std::strcmp(argv[2], "bar") == 0;
    double tone = 0.0;
    // Each argument with its range; the first that does not read is named with the reason.
    const bool read = (bar || std::strcmp(argv[2], "colours") == 0 || ToolArguments::Refuse("'%s' is no pattern: colours or bar", argv[2])) &&
                      ToolArguments::ParseNumber(argv[3], spec.iWidth, 2u, 1920u) && ToolArguments::ParseNumber(argv[4], spec.iHeight, 2u, 1088u) &&
                      ToolArguments::ParseNumber(argv[5], spec.iRateNumerator, 1u, 120u) && ToolArguments::ParseNumber(argv[6], spec.iFrameCount, 1u, 10000u) &&
                      (argc == 7 || ((ToolArguments::ParseNumber(argv[7], tone) && (tone > 0.0 || ToolArguments::Refuse("'%s' is not a tone above 0 Hz", argv[7]))) &&
                                     ToolArguments::ParseNumber(argv[8], spec.iSampleRate, 8000u, 192000u) &&
                                     ToolArguments::ParseNumber(argv[9], spec.iChannels, 1u, 2u) &&
                                     // Sampled at the rate, a tone from half of it up sounds as another, lower one.
                                     (tone < spec.iSampleRate / 2.0 ||
                                      ToolArguments::Refuse("'%s' is not a tone below half the rate (%g Hz)", argv[7], spec.iSampleRate / 2.0))));
    if (!read)
    {
        std::fprintf(stderr, "qelmovie: %s\n", ToolArguments::GetRefusal().c_str());
        return 2;
    }
    if (argc == 10)
        spec.aSamples = Quorin::Tools::MakeSine(tone, double(spec.iFrameCount) / double(spec.iRateNumerator), spec.iSampleRate, spec.iChannels, 0.5);
    const Quorin::Tools::PaintMovieFrame paint = bar ? Quorin::Tools::PaintMovingBar(spec.iWidth, spec.iWidth / 8 ? spec.iWidth / 8 : 1, 2)
                                                     : Quorin::Tools::PaintSolidColours({0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x808080});
    const std::string bytes = Quorin::Tools::EncodeOggTheora(spec, paint);
    ToolArguments::PrintLogUnder("qelmovie");
    return Quorin::Tools::WriterOutput::BytesToFile(bytes.data(), bytes.size(), argv[1], "movie") ? 0 : 1;
}
