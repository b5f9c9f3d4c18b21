// qeltex: writes the engine's texture files (dds, ddz, tga, jpg, pvr, etc, atc) from ordinary images
// (PNG, TGA, JPEG, plain-text PPM), and pixel map files (pmp) of an image's size.

#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "Tools/Common/ToolArguments.h"
#include "Tools/Texture/TextureFileWriter.h"
#include "Tools/Texture/TextureImageReader.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
using namespace Quorin;
using Quorin::Tools::TextureFileWriter;
using Quorin::Tools::TextureImage;
using Quorin::Tools::TextureImageReader;
using Quorin::Tools::ToolArguments;

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

int Usage()
{
    std::fprintf(stderr, "usage: qeltex <image.png|tga|jpg|ppm> <texture file> [option]... [@file]...\n"
                         "  --kind KIND       dds, ddz, tga, jpg, pvr, etc, atc or pmp (default: the output's extension)\n"
                         "                    pmp: a pixel map the image's size (its file keeps the size, not the pixels)\n"
                         "  --layout LAYOUT   dds and ddz: dxt1 (default), dxt3, dxt5, bgr, bgra, rgb565 or argb4444\n"
                         "  --mips N          levels written, each half the one before (default 1)\n"
                         "  --bits N          tga: 24 or 32 (default 32)\n"
                         "  --rle N           tga: 1 for run-length packets (default 0)\n"
                         "  --top-first N     tga: 1 to store the top row first (default 0)\n"
                         "  --frames N        tga: the image is a strip of N frames stacked (default 1)\n"
                         "  --quality N       jpg: 1 to 100 (default 90)\n"
                         "  --header HEADER   pvr and etc: legacy, v3 (default) or v3-swapped\n"
                         "  --two-bit N       pvr: 1 for 2 bits a pixel (default 0: 4 bits)\n"
                         "  --explicit-alpha N  atc: 1 for ATC with explicit alpha, 4 bits a pixel (default 0: ATC RGB)\n"
                         "An argument @file reads further options from the file, one per line; '#' starts a comment.\n");
    return kExitUsage;
}

struct Options
{
    std::string sKind;
    TextureFileWriter::DDSLayout eLayout = TextureFileWriter::kDDSDXT1;
    uint32 iMips = 1;
    uint32 iBits = 32;
    uint32 iRunLength = 0;
    uint32 iTopFirst = 0;
    uint32 iFrames = 1;
    uint32 iQuality = 90;
    TextureFileWriter::PVRHeader eHeader = TextureFileWriter::kPVRVersion3;
    uint32 iTwoBit = 0;
    uint32 iExplicitAlpha = 0;

    bool Apply(const std::string& option, const std::string& value)
    {
        if (option == "--kind")
            return sKind = value, true;
        if (option == "--layout")
        {
            static const std::pair<const char*, TextureFileWriter::DDSLayout> kLayouts[] = {
                {"dxt1", TextureFileWriter::kDDSDXT1}, {"dxt3", TextureFileWriter::kDDSDXT3},     {"dxt5", TextureFileWriter::kDDSDXT5},
                {"bgr", TextureFileWriter::kDDSBGR},   {"bgra", TextureFileWriter::kDDSBGRA},     {"rgb565", TextureFileWriter::kDDSRGB565},
                {"argb4444", TextureFileWriter::kDDSARGB4444}};
            for (const auto& [name, layout] : kLayouts)
                if (value == name)
                    return eLayout = layout, true;
            return false;
        }
        if (option == "--header")
        {
            eHeader = value == "legacy" ? TextureFileWriter::kPVRLegacy
                      : value == "v3-swapped" ? TextureFileWriter::kPVRVersion3Swapped
                                              : TextureFileWriter::kPVRVersion3;
            return value == "legacy" || value == "v3" || value == "v3-swapped";
        }
        const std::pair<const char*, uint32*> kNumbers[] = {{"--mips", &iMips},          {"--bits", &iBits},       {"--rle", &iRunLength},
                                                            {"--top-first", &iTopFirst}, {"--frames", &iFrames},   {"--quality", &iQuality},
                                                            {"--two-bit", &iTwoBit},  {"--explicit-alpha", &iExplicitAlpha}};
        for (const auto& [name, field] : kNumbers)
            if (option == name)
                return ToolArguments::ParseNumber(value, *field);
        return false;
    }

    bool Valid() const
    {
        return iMips >= 1 && iMips <= 16 && (iBits == 24 || iBits == 32) && iRunLength <= 1 && iTopFirst <= 1 && iFrames >= 1 && iFrames <= 0xFFFF &&
               iQuality >= 1 && iQuality <= 100 && iTwoBit <= 1 && iExplicitAlpha <= 1;
    }
};

bool Write(const TextureImage& image, const Options& options, std::vector<uint8>& bytes)
{
    const std::string& kind = options.sKind;
    if (kind == "dds" || kind == "ddz")
        return TextureFileWriter::WriteDDS(image, options.eLayout, options.iMips, kind == "ddz", bytes);
    if (kind == "tga")
        return TextureFileWriter::WriteTGA(image, options.iBits, options.iRunLength, options.iTopFirst, options.iFrames, bytes);
    if (kind == "jpg")
        return TextureFileWriter::WriteJPG(image, int32(options.iQuality), bytes);
    if (kind == "pvr" || kind == "etc")
        return TextureFileWriter::WritePVR(image, options.eHeader, kind == "etc", options.iTwoBit, options.iMips, bytes);
    if (kind == "atc")
        return TextureFileWriter::WriteATC(image, options.iExplicitAlpha, options.iMips, bytes);
    return false;
}

}

int main(int argc, char** argv)
{
    ToolArguments::PrintLogUnder("qeltex");
    if (argc < 3)
        return Usage();
    std::vector<std::string> arguments;
    if (!ToolArguments::Collect(argc, argv, 3, "qeltex", arguments))
        return kExitFailure;
    Options options;
    if (!ToolArguments::ApplyPairs(arguments, "qeltex", [&options](const std::string& option, const std::string& value) { return options.Apply(option, value); }) ||
        !options.Valid())
        return Usage();
    const std::string output = argv[2];
    if (options.sKind.empty())
        options.sKind = output.size() > 4 ? output.substr(output.size() - 3) : "";
    const std::string kinds[] = {"dds", "ddz", "tga", "jpg", "pvr", "etc", "atc", "pmp"};
    if (std::find(std::begin(kinds), std::end(kinds), options.sKind) == std::end(kinds))
    {
        std::fprintf(stderr, "qeltex: no texture kind '%s'\n", options.sKind.c_str());
        return Usage();
    }

    std::ifstream stream(argv[1], std::ios::binary);
    if (!stream)
    {
        std::fprintf(stderr, "qeltex: cannot read '%s'\n", argv[1]);
        return kExitFailure;
    }
    const std::vector<uint8> input((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    TextureImage image;
    std::string error;
    if (!TextureImageReader::Read(input, image, error))
    {
        std::fprintf(stderr, "qeltex: '%s': %s\n", argv[1], error.c_str());
        return kExitFailure;
    }
    if (options.sKind == "pmp")
    {
        if (image.iWidth > 0xFFFF || image.iHeight > 0xFFFF || !EngineCore::GFXPixelMap::SaveFile(output.c_str(), uint16(image.iWidth), uint16(image.iHeight)))
        {
            std::fprintf(stderr, "qeltex: cannot write '%s'\n", output.c_str());
            return kExitFailure;
        }
        return 0;
    }
    std::vector<uint8> bytes;
    if (!Write(image, options, bytes) || !TextureFileWriter::SaveFile(output, bytes))
    {
        std::fprintf(stderr, "qeltex: cannot write '%s'\n", output.c_str());
        return kExitFailure;
    }
    return 0;
}
