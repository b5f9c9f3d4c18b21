// Writes a sine tone as a sound or music file, the sound and music content of tests, fuzz seeds and
// samples: Ogg Vorbis, or VAG (mono 4-bit ADPCM, which the player decodes and plays at 44100 Hz).
// usage: qeltone [--format ogg|vag] <file> <frequency> <seconds> <rate> <channels>
#include "Tools/Common/ToolArguments.h"
#include "Tools/Sound/OggVorbisWriter.h"
#include "Tools/Sound/VAGWriter.h"

#include <cstdio>
#include <cstring>
#include <fstream>

int main(int argc, char** argv)
{
    std::string format = "ogg";
    if (argc > 2 && std::strcmp(argv[1], "--format") == 0)
    {
        format = argv[2];
        argc -= 2;
        argv += 2;
    }
    if (argc != 6 || (format != "ogg" && format != "vag"))
    {
        std::fprintf(stderr, "usage: qeltone [--format ogg|vag] <file> <frequency> <seconds> <rate> <channels>\n");
        return 2;
    }
    using Quorin::Tools::ToolArguments;
    double frequency = 0.0, seconds = 0.0;
    uint32_t rate = 0, channels = 0;
    if (!ToolArguments::ParseNumber(argv[2], frequency) || !ToolArguments::ParseNumber(argv[3], seconds) ||
        !ToolArguments::ParseNumber(argv[4], rate, 8000u, 192000u) || !ToolArguments::ParseNumber(argv[5], channels, 1u, 8u) || frequency <= 0.0 ||
        seconds <= 0.0 || seconds > 600.0)
    {
        std::fprintf(stderr, "qeltone: frequency and seconds (up to 600) must be positive, rate 8000..192000, channels 1..8\n");
        return 2;
    }
    if (format == "vag" && channels != 1)
    {
        std::fprintf(stderr, "qeltone: a VAG sound has one channel\n");
        return 2;
    }
    const std::vector<int16_t> samples = Quorin::Tools::MakeSine(frequency, seconds, rate, channels, 0.5);
    const std::string bytes =
        format == "vag" ? Quorin::Tools::VAGWriter::Encode(samples, rate) : Quorin::Tools::EncodeOggVorbis(samples, rate, channels);
    std::ofstream out(argv[1], std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out)
    {
        std::fprintf(stderr, "qeltone: cannot write '%s'\n", argv[1]);
        return 1;
    }
    return 0;
}
