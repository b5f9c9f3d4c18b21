// Writes a sine tone as a sound or music file, the sound and music content of tests, fuzz seeds and
// samples: Ogg Vorbis, or VAG (mono 4-bit ADPCM, which the player decodes and plays at 44100 Hz, the
// only rate it takes).
// usage: qeltone [--format ogg|vag] <file> <frequency> <seconds> <rate> <channels>
#include "Tools/Common/GivenOnce.h"
#include "Tools/Common/ToolArguments.h"
#include "Tools/Common/WriterOutput.h"
#include "Tools/Sound/OggVorbisWriter.h"
#include "Tools/Sound/VAGWriter.h"

#include <cstdio>
#include <cstring>

namespace
{
constexpr uint32_t kVAGRate = 44100;
}

int main(int argc, char** argv)
{
    using Quorin::Tools::ToolArguments;
    std::string format = "ogg";
    Quorin::Tools::GivenOnce given;
    // The options stand before the file; each is named with what is wrong with it.
    while (argc > 2 && std::strncmp(argv[1], "--", 2) == 0)
    {
        static constexpr ToolArguments::NamedValue kFormats[] = {{"ogg", 0}, {"vag", 1}};
        uint32_t which = 0;
        if (std::strcmp(argv[1], "--format") != 0)
            return std::fprintf(stderr, "qeltone: unknown option '%s'\n", argv[1]), 2;
        if (!given.Take(argv[1], argv[2]) || !ToolArguments::FindNamed(kFormats, argv[2], which))
            return std::fprintf(stderr, "qeltone: bad option '%s %s': %s\n", argv[1], argv[2], ToolArguments::GetRefusal().c_str()), 2;
        format = argv[2];
        argc -= 2;
        argv += 2;
    }
    if (argc != 6)
    {
        std::fprintf(stderr, "usage: qeltone [--format ogg|vag] <file> <frequency> <seconds> <rate> <channels>\n"
                             "  --format once (default ogg), before the file\n"
                             "  frequency above 0 Hz and below half the rate, seconds above 0 up to 600, rate 8000 to\n"
                             "  192000 Hz (44100 for vag), channels 1 or 2 (1 for vag)\n"
                             "  A game finds a sound as Resources/Sounds/NAME.snd and a music as Resources/Musics/NAME.mus:\n"
                             "  give the file that name (the format is read from its bytes, not its extension).\n");
        return 2;
    }
    double frequency = 0.0, seconds = 0.0;
    uint32_t rate = 0, channels = 0;
    // Each argument with its range; the first that does not read is named with the reason.
    const bool read = (ToolArguments::ParseNumber(argv[2], frequency) &&
                       (frequency > 0.0 || ToolArguments::Refuse("'%s' is not a frequency above 0", argv[2]))) &&
                      (ToolArguments::ParseNumber(argv[3], seconds) &&
                       ((seconds > 0.0 && seconds <= 600.0) || ToolArguments::Refuse("'%s' is not a length above 0 and at most 600 seconds", argv[3]))) &&
                      ToolArguments::ParseNumber(argv[4], rate, 8000u, 192000u) &&
                      // At half the rate or above, the samples hold another, lower tone.
                      (frequency < rate / 2.0 || ToolArguments::Refuse("a tone of %s Hz is not below half the rate, %g Hz: it would sound as another", argv[2],
                                                                       rate / 2.0)) &&
                      // The player reads any other count as stereo.
                      (ToolArguments::ParseNumber(argv[5], channels, 1u, 2u) ||
                       ToolArguments::Refuse("%s: the player plays mono or stereo", ToolArguments::GetRefusal().c_str())) &&
                      // The player plays every VAG sound at 44100 Hz, whatever rate its header gives.
                      (format != "vag" || rate == kVAGRate || ToolArguments::Refuse("a VAG sound plays at %u Hz, not %u", kVAGRate, rate)) &&
                      (format != "vag" || channels == 1 || ToolArguments::Refuse("a VAG sound has one channel, not %u", channels));
    if (!read)
    {
        std::fprintf(stderr, "qeltone: %s\n", ToolArguments::GetRefusal().c_str());
        return 2;
    }
    const std::vector<int16_t> samples = Quorin::Tools::MakeSine(frequency, seconds, rate, channels, 0.5);
    const std::string bytes =
        format == "vag" ? Quorin::Tools::VAGWriter::Encode(samples, rate) : Quorin::Tools::EncodeOggVorbis(samples, rate, channels);
    ToolArguments::PrintLogUnder("qeltone");
    return Quorin::Tools::WriterOutput::BytesToFile(bytes.data(), bytes.size(), argv[1], "sound") ? 0 : 1;
}
