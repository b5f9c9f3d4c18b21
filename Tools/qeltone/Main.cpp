// Writes an Ogg Vorbis file of a sine tone, the sound and music content of tests, fuzz seeds and
// samples.  usage: qeltone <file> <frequency> <seconds> <rate> <channels>
#include "Tools/Common/ToolArguments.h"
#include "Tools/Sound/OggVorbisWriter.h"

#include <cstdio>
#include <fstream>

int main(int argc, char** argv)
{
    if (argc != 6)
    {
        std::fprintf(stderr, "usage: qeltone <file> <frequency> <seconds> <rate> <channels>\n");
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
    const std::string bytes =
        Quorin::Tools::EncodeOggVorbis(Quorin::Tools::MakeSine(frequency, seconds, rate, channels, 0.5), rate, channels);
    std::ofstream out(argv[1], std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out)
    {
        std::fprintf(stderr, "qeltone: cannot write '%s'\n", argv[1]);
        return 1;
    }
    return 0;
}
