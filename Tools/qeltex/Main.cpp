// qeltex: writes the engine's texture files (dds, ddz, tga, jpg, pvr, etc, atc) from ordinary images
// (PNG, TGA, JPEG, plain-text PPM), and pixel map files (pmp) of an image's size.

#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "Tools/Common/GivenOnce.h"
#include "Tools/Common/ToolArguments.h"
#include "Tools/Texture/TextureFileWriter.h"
#include "Tools/Texture/TextureImageReader.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
using namespace Quorin;
using Quorin::Tools::TextureFileWriter;
using Quorin::Tools::TextureImage;
using Quorin::Tools::TextureImageReader;
using Quorin::Tools::ToolArguments;

// Returned when arguments cannot be collected, or a file cannot be read, understood or written;
// kExitUsage is for options that are wrong by themselves or do not suit the image.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// Returns the exit code as well as printing, so main can end with "return Usage()" after any more
// exact message.
int Usage()
{
    std::fprintf(stderr, "usage: qeltex <image.png|tga|jpg|ppm> <texture file> [option]... [@file]...\n"
                         "  A game finds a texture as Resources/Textures/NAME.<kind>, a pixel map as Resources/PixelMaps/NAME.pmp;\n"
                         "  the image: a PNG of any kind, a 24- or 32-bit TGA, a colour JPEG or a plain-text PPM (P3).\n"
                         "  --kind KIND       dds, ddz, tga, jpg, pvr, etc, atc or pmp (default: the output's extension)\n"
                         "                    pmp: a pixel map the image's size (its file keeps the size, not the pixels)\n"
                         "  --layout LAYOUT   dds and ddz: dxt1 (default), dxt3, dxt5, bgr, bgra, rgb565 or argb4444\n"
                         "  --mips N          levels written, each half the one before, down to 1 by 1 at most (default 1)\n"
                         "  --bits N          tga: 24 or 32 (default 32)\n"
                         "  --rle N           tga: 1 for run-length packets (default 0)\n"
                         "  --top-first N     tga: 1 to store the top row first (default 0)\n"
                         "  --frames N        tga: the image is a strip of N frames stacked, a power of two dividing its height (default 1)\n"
                         "  --quality N       jpg: 1 to 100 (default 90)\n"
                         "  --header HEADER   pvr and etc: legacy, v3 (default) or v3-swapped\n"
                         "  --two-bit N       pvr: 1 for 2 bits a pixel (default 0: 4 bits)\n"
                         "  --plain N         pvr: 1 for plain 8-bit R,G,B (R,G,B,A with alpha) texels in a v3 header, exact and never\n"
                         "                    blended with the opposite edge as PVRTC is (a terrain chunk's texture); 4 or 3 bytes a texel\n"
                         "  --explicit-alpha N  atc: 1 for ATC with explicit alpha, 4 bits a pixel (default 0: ATC RGB)\n"
                         "An argument @file reads further options from the file, an option and its value a line; '#' starts a comment.\n");
    // The empty list says that no option may be repeated, which matches oOnce in Options.
    std::fputs(Quorin::Tools::GivenOnce::DescribeRepeating({}).c_str(), stderr);
    return kExitUsage;
}

// FindNamed needs a number for each name, but the kind is carried on as its name and the numbers
// are not used afterwards. A new kind needs an entry here, a branch in Write or main, and its name
// in the kNumbers rows of the options it reads.
constexpr ToolArguments::NamedValue kKinds[] = {{"dds", 0}, {"ddz", 1}, {"tga", 2}, {"jpg", 3}, {"pvr", 4}, {"etc", 5}, {"atc", 6}, {"pmp", 7}};
// The values are the writer's own constants, so Write can cast the chosen number straight back to
// DDSLayout; kHeaders does the same for PVRHeader.
constexpr ToolArguments::NamedValue kLayouts[] = {
    {"dxt1", TextureFileWriter::kDDSDXT1},     {"dxt3", TextureFileWriter::kDDSDXT3},         {"dxt5", TextureFileWriter::kDDSDXT5},
    {"bgr", TextureFileWriter::kDDSBGR},       {"bgra", TextureFileWriter::kDDSBGRA},         {"rgb565", TextureFileWriter::kDDSRGB565},
    {"argb4444", TextureFileWriter::kDDSARGB4444}};
constexpr ToolArguments::NamedValue kHeaders[] = {
    {"legacy", TextureFileWriter::kPVRLegacy}, {"v3", TextureFileWriter::kPVRVersion3}, {"v3-swapped", TextureFileWriter::kPVRVersion3Swapped}};

// Holds the options with their defaults. Apply fills it one pair at a time, and FindForeignOption
// is asked afterwards, when the kind is settled, because --kind may follow the options it rules
// out.
struct Options
{
    // Stays empty unless --kind is given; main then takes it from the output's name.
    std::string sKind;
    // A plain number instead of the enumeration, since FindNamed stores its result through it.
    uint32 eLayout = TextureFileWriter::kDDSDXT1;
    uint32 iMips = 1;
    uint32 iBits = 32;
    uint32 iRunLength = 0;
    uint32 iTopFirst = 0;
    uint32 iFrames = 1;
    uint32 iQuality = 90;
    uint32 eHeader = TextureFileWriter::kPVRVersion3;
    uint32 iTwoBit = 0;
    uint32 iPlain = 0;
    uint32 iExplicitAlpha = 0;
    // The options given, to refuse those the kind written does not read.
    std::vector<std::string> aGiven;
    // A texture file holds one of each.
    Quorin::Tools::GivenOnce oOnce;

    // Each number option with its range and the kinds that read it.
    struct Number
    {
        const char* pName;
        // Points to the member that receives the value, which lets one loop in Apply serve all
        // number options. It is null for an option that Apply handles by name.
        uint32 Options::*pField;
        uint32 iLeast, iMost;
        // Kinds separated by spaces. FindForeignOption puts a space around both this list and the
        // kind, so that only whole names match.
        const char* pKinds;
    };
    // The last two rows have no member and are there only for their kinds. No row lists pmp, so
    // for that kind any option but --kind is refused, and --kind has no row because it suits all
    // of them.
    static constexpr Number kNumbers[] = {{"--mips", &Options::iMips, 1, 16, "dds ddz pvr etc atc"},
                                          {"--bits", &Options::iBits, 24, 32, "tga"},
                                          {"--rle", &Options::iRunLength, 0, 1, "tga"},
                                          {"--top-first", &Options::iTopFirst, 0, 1, "tga"},
                                          {"--frames", &Options::iFrames, 1, 0xFFFF, "tga"},
                                          {"--quality", &Options::iQuality, 1, 100, "jpg"},
                                          {"--two-bit", &Options::iTwoBit, 0, 1, "pvr"},
                                          {"--plain", &Options::iPlain, 0, 1, "pvr"},
                                          {"--explicit-alpha", &Options::iExplicitAlpha, 0, 1, "atc"},
                                          {"--layout", nullptr, 0, 0, "dds ddz"},
                                          {"--header", nullptr, 0, 0, "pvr etc"}};

    // Stores one option, and returns false for a repeated or unknown one or a value out of range.
    // Names with fixed choices are compared first, then the table is searched for the number
    // options.
    bool Apply(const std::string& option, const std::string& value)
    {
        uint32 which = 0;
        if (!oOnce.Take(option, value))
            return false;
        aGiven.push_back(option);
        // The kind is stored only if the table knows it; the number found is dropped.
        if (option == "--kind")
            return ToolArguments::FindNamed(kKinds, value, which) && (sKind = value, true);
        if (option == "--layout")
            return ToolArguments::FindNamed(kLayouts, value, eLayout);
        if (option == "--header")
            return ToolArguments::FindNamed(kHeaders, value, eHeader);
        // Rows without a member are skipped, as writing through a null member pointer is
        // undefined. The range of --bits lets 25 to 31 through, hence the further test that
        // refuses 28, for example.
        for (const Number& number : kNumbers)
            if (option == number.pName && number.pField)
                return ToolArguments::ParseNumber(value, this->*number.pField, number.iLeast, number.iMost) &&
                       (option != "--bits" || iBits == 24 || iBits == 32 || ToolArguments::Refuse("%u is not 24 or 32", iBits));
        // Reached by unknown names only, which are taken off the list again.
        aGiven.pop_back();
        return false;
    }

    // The first option given that the kind written does not read, or null.
    const char* FindForeignOption() const
    {
        // The texts are built by appending: a literal added in front of a string makes g++ 12 warn of an
        // overlap that cannot happen.
        for (const Number& number : kNumbers)
            if (std::find(aGiven.begin(), aGiven.end(), number.pName) != aGiven.end() &&
                (std::string(" ").append(number.pKinds).append(" ")).find(std::string(" ").append(sKind).append(" ")) == std::string::npos)
                return number.pName;
        return nullptr;
    }
};

// The readers take at most one level per halving down to 1 by 1, and cut a strip's height, rounded
// up to a power of two, into equal frames: anything past that is read as other pixels.
bool CheckAgainstImage(const TextureImage& image, const Options& options)
{
    // Counts the halvings of the longer side until it is gone, plus the full image. For 640 by
    // 480, 640 >> 9 is 1 and 640 >> 10 is 0, so there are 10 levels; an image of 1 by 1 has one.
    uint32 levels = 1;
    while ((std::max(image.iWidth, image.iHeight) >> levels) != 0)
        ++levels;
    if (options.iMips > levels)
    {
        std::fprintf(stderr, "qeltex: bad option '--mips %u': a %u by %u image has %u levels at most\n", options.iMips, image.iWidth, image.iHeight, levels);
        return false;
    }
    const uint32 frames = options.iFrames;
    // A power of two shares no bit with the number below it: 8 & 7 is 0, but 6 & 5 is 4, so 6 is
    // refused. The division is defined because --frames starts at 1. Other kinds do not get here
    // with a --frames option, as main has refused it by then.
    if (options.sKind == "tga" && (image.iHeight % frames != 0 || (frames & (frames - 1)) != 0))
    {
        std::fprintf(stderr, "qeltex: bad option '--frames %u': the frame count must be a power of two that divides the image's %u rows\n", frames,
                     image.iHeight);
        return false;
    }
    return true;
}

// Chooses the writer by kind and fills bytes without touching a file. Options a kind does not read
// still have their defaults here, since main has refused them if given.
bool Write(const TextureImage& image, const Options& options, std::vector<uint8>& bytes)
{
    const std::string& kind = options.sKind;
    if (kind == "dds" || kind == "ddz")
        return TextureFileWriter::WriteDDS(image, TextureFileWriter::DDSLayout(options.eLayout), options.iMips, kind == "ddz", bytes);
    if (kind == "tga")
        return TextureFileWriter::WriteTGA(image, options.iBits, options.iRunLength, options.iTopFirst, options.iFrames, bytes);
    if (kind == "jpg")
        return TextureFileWriter::WriteJPG(image, int32(options.iQuality), bytes);
    // Must stand before the general pvr branch, which would match as well and ignore --plain.
    if (kind == "pvr" && options.iPlain)
        return TextureFileWriter::WritePlainPVR(image, TextureFileWriter::PVRHeader(options.eHeader), options.iMips, bytes);
    // Both kinds share one writer, told apart by a flag; for etc the two-bit value is 0, as that
    // option belongs to pvr alone.
    if (kind == "pvr" || kind == "etc")
        return TextureFileWriter::WritePVR(image, TextureFileWriter::PVRHeader(options.eHeader), kind == "etc", options.iTwoBit, options.iMips, bytes);
    if (kind == "atc")
        return TextureFileWriter::WriteATC(image, options.iExplicitAlpha, options.iMips, bytes);
    // Not reached for pmp, which main writes itself before calling this.
    return false;
}

}

// Settles all options before the image is opened, then checks those that depend on its size, and
// writes last. An error in the options is thus reported even when the image is missing.
int main(int argc, char** argv)
{
    ToolArguments::PrintLogUnder("qeltex");
    // The image and the output file are both required; options start at the fourth argument.
    if (argc < 3)
        return Usage();
    std::vector<std::string> arguments;
    if (!ToolArguments::Collect(argc, argv, 3, "qeltex", arguments))
        return kExitFailure;
    Options options;
    if (!ToolArguments::ApplyPairs(arguments, "qeltex", [&options](const std::string& option, const std::string& value) { return options.Apply(option, value); }))
        return Usage();
    const std::string output = argv[2];
    // Takes the last three characters, so "wall.dds" gives dds, while "wall.jpeg" gives "peg",
    // which is no kind and needs --kind. A name of four characters or fewer gives an empty kind,
    // refused below.
    if (options.sKind.empty())
        options.sKind = output.size() > 4 ? output.substr(output.size() - 3) : "";
    uint32 kind = 0;
    if (!ToolArguments::FindNamed(kKinds, options.sKind, kind))
    {
        std::fprintf(stderr, "qeltex: no texture kind '%s' (give --kind): %s\n", options.sKind.c_str(), ToolArguments::GetRefusal().c_str());
        return Usage();
    }
    // Asked only now, when the kind is known from --kind or from the output's name.
    if (const char* option = options.FindForeignOption())
    {
        std::fprintf(stderr, "qeltex: %s is not for kind %s\n", option, options.sKind.c_str());
        return Usage();
    }
    // The reader finds plain texels only in a version 3 header, and they have no bit depth to choose.
    if (options.iPlain && (options.eHeader == TextureFileWriter::kPVRLegacy || options.iTwoBit))
    {
        std::fprintf(stderr, "qeltex: bad option '--plain 1': plain texels go in a v3 header, of 8 bits a channel (not with %s)\n",
                     options.iTwoBit ? "--two-bit 1" : "--header legacy");
        return Usage();
    }

    EngineCore::Array<uint8> file;
    if (!ToolArguments::ReadFileBytes("qeltex", argv[1], file))
        return kExitFailure;
    // The file was read into the engine's own array, while the image reader takes a standard
    // vector.
    const std::vector<uint8> input(file.GetData(), file.GetData() + file.GetCount());
    TextureImage image;
    std::string error;
    if (!TextureImageReader::Read(input, image, error))
    {
        std::fprintf(stderr, "qeltex: '%s': %s\n", argv[1], error.c_str());
        return kExitFailure;
    }
    // The reason has been printed with the image's size in it, so the long usage text is left out
    // here.
    if (!CheckAgainstImage(image, options))
        return kExitUsage;
    if (options.sKind == "pmp")
    {
        // The size is tested before it is narrowed to 16 bits, where a width of 65536 would turn
        // into 0.
        if (image.iWidth > 0xFFFF || image.iHeight > 0xFFFF || !EngineCore::GFXPixelMap::SaveFile(output.c_str(), uint16(image.iWidth), uint16(image.iHeight)))
        {
            std::fprintf(stderr, "qeltex: cannot write '%s'\n", output.c_str());
            return kExitFailure;
        }
        return 0;
    }
    std::vector<uint8> bytes;
    // The whole file is built in memory first, so if the encoding fails SaveFile is not called and
    // an existing output file stays as it was.
    if (!Write(image, options, bytes) || !TextureFileWriter::SaveFile(output, bytes))
    {
        std::fprintf(stderr, "qeltex: cannot write '%s'\n", output.c_str());
        return kExitFailure;
    }
    return 0;
}
