// Writes an Ogg Vorbis file of a sine tone, the sound and music content of tests, fuzz seeds and
// samples.  usage: qeltone <file> <frequency> <seconds> <rate> <channels>
#include "Tools/Sound/OggVorbisWriter.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

int main(int argc, char** argv)
{
    if (argc != 6)
    {
        std::fprintf(stderr, "usage: qeltone <file> <frequency> <seconds> <rate> <channels>\n");
        return 2;
    }
    const double frequency = std::atof(argv[2]);
    const double seconds = std::atof(argv[3]);
    const long rate = std::atol(argv[4]);
    const long channels = std::atol(argv[5]);
    if (frequency <= 0.0 || seconds <= 0.0 || seconds > 600.0 || rate < 8000 || rate > 192000 || channels < 1 || channels > 8)
    {
        std::fprintf(stderr, "qeltone: frequency and seconds (up to 600) must be positive, rate 8000..192000, channels 1..8\n");
        return 2;
    }
    const std::string bytes =
        Quorin::Tools::EncodeOggVorbis(Quorin::Tools::MakeSine(frequency, seconds, uint32_t(rate), uint32_t(channels), 0.5), uint32_t(rate), uint32_t(channels));
    std::ofstream out(argv[1], std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out)
    {
        std::fprintf(stderr, "qeltone: cannot write '%s'\n", argv[1]);
        return 1;
    }
    return 0;
}
