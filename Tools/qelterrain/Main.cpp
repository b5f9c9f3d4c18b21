// qelterrain: writes a scene file (".scn") holding a terrain made from a height map image (PNG or
// TGA, its red channel, or grey, as the height) laid over a grid of chunks.

#include "Tools/Common/ToolArguments.h"
#include "Tools/Object/ObjectRecordOptions.h"
#include "Tools/Scene/SceneFileWriter.h"
#include "Tools/Terrain/TerrainHeightImage.h"
#include "Tools/Terrain/TerrainWriter.h"
#include "Tools/Texture/TextureImageReader.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
using namespace Quorin;
using Quorin::Tools::ObjectRecordOptions;
using Quorin::Tools::SceneDescription;
using Quorin::Tools::TerrainDescription;
using Quorin::Tools::ToolArguments;

int Usage()
{
    std::fprintf(stderr, "usage: qelterrain <file.scn> --height-map IMAGE [option]... [@file]...\n"
                         "  --height-map IMAGE   PNG or TGA: its red channel gives the heights, black 0, white the --height\n"
                         "  --height H           height of white (default 10)\n"
                         "  --chunks X:Z         chunks along x and z (default 1:1)\n"
                         "  --chunk-size N       units along a chunk's side (default 32)\n"
                         "  --vertices N         vertices along a chunk's side, 2 to 253 (default 33); the chunk size\n"
                         "                       must be a whole multiple of N - 1\n"
                         "  --origin X,Y,Z       the terrain's corner of least x and z; Y is added to every height\n"
                         "  --flags N            terrain flags, e.g. 0x20 for physics on the chunks\n"
                         "  --version N          terrain stream version, 1 to 39 (default 39)\n");
    return 2;
}

struct Builder
{
    TerrainDescription oTerrain;
    std::string sImage;
    float fHeight = 10.0f;

    bool Apply(const std::string& option, const std::string& value)
    {
        std::string left, right;
        uint32 number = 0;
        if (option == "--height-map")
            return sImage = value, true;
        if (option == "--height")
        {
            char* end = nullptr;
            fHeight = std::strtof(value.c_str(), &end);
            return end != value.c_str() && !*end;
        }
        if (option == "--chunks")
            return ToolArguments::Split(value, ':', left, right) && ToolArguments::ParseNumber(left, oTerrain.iChunksX) &&
                   ToolArguments::ParseNumber(right, oTerrain.iChunksZ);
        if (option == "--chunk-size")
            return ToolArguments::ParseNumber(value, oTerrain.iChunkSize);
        if (option == "--vertices")
            return ToolArguments::ParseNumber(value, oTerrain.iVertices);
        if (option == "--origin")
            return ObjectRecordOptions::ParseVector(value, oTerrain.vOrigin);
        if (option == "--flags")
            return ToolArguments::ParseNumber(value, oTerrain.iFlags);
        if (option == "--version")
            return ToolArguments::ParseNumber(value, number) && number >= 1 && number <= 39 && (oTerrain.iVersion = uint8(number), true);
        return false;
    }

    bool Save(const char* path)
    {
        std::ifstream stream(sImage, std::ios::binary);
        const std::vector<uint8> bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
        Tools::TextureImage image;
        std::string error;
        if (!stream.good() && bytes.empty())
            return std::fprintf(stderr, "qelterrain: cannot read the height map '%s'\n", sImage.c_str()), false;
        if (!Tools::TextureImageReader::Read(bytes, image, error))
            return std::fprintf(stderr, "qelterrain: %s: %s\n", sImage.c_str(), error.c_str()), false;
        SceneDescription scene;
        if (!Tools::TerrainHeightImage::Apply(image, fHeight, oTerrain) ||
            !Tools::TerrainWriter::WriteToContent(oTerrain, scene.aRawContent[SceneDescription::kRawTerrain]))
            return std::fprintf(stderr, "qelterrain: the chunk size must be a whole multiple of (vertices - 1)\n"), false;
        return Tools::SceneFileWriter::WriteToFile(scene, path);
    }
};
}

int main(int argc, char** argv)
{
    Builder builder;
    return ToolArguments::WriteOneFile(
        argc, argv, "qelterrain", Usage, [&builder](const std::string& option, const std::string& value) { return builder.Apply(option, value); },
        [&builder](const char* path) { return builder.Save(path); });
}
