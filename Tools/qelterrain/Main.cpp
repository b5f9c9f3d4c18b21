// qelterrain: writes a scene file (".scn") holding a terrain made from a height map image (PNG, TGA
// or plain-text PPM, its red channel, or grey, as the height) laid over a grid of chunks; or the
// terrain's data stream alone, the content of a scene's terrain section (for qelscene's
// --raw-section, or as fuzzing seeds).

#include "Tools/Common/ToolArguments.h"
#include "Tools/Object/ObjectRecordOptions.h"
#include "Tools/Scene/SceneFileWriter.h"
#include "Tools/Terrain/TerrainHeightImage.h"
#include "Tools/Terrain/TerrainWriter.h"
#include "Tools/Texture/TextureImageReader.h"

#include <cstdio>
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
                         "  --flags N            terrain flags, e.g. 0x20 for physics on the chunks, 0x4 | 0x8 to receive and cast shadows\n"
                         "  --version N          terrain stream version, 1 to 39 (default 39)\n"
                         "  --vegetation N:CHUNK:INSTANCES  a vegetation layer of kind N (0 texture, 1 model, 2 none) over\n"
                         "                       chunk CHUNK, with that many instances in a row across it (repeatable)\n"
                         "  --stream 1           write the terrain's data stream alone instead of a scene file\n");
    return 2;
}

struct Builder
{
    TerrainDescription oTerrain;
    std::string sImage;
    float fHeight = 10.0f;
    bool bStreamOnly = false;

    bool AddVegetation(const std::string& value)
    {
        std::string kind, rest, chunk, count;
        TerrainDescription::VegetationLayer layer;
        uint32 instances = 0;
        if (!ToolArguments::Split(value, ':', kind, rest) || !ToolArguments::Split(rest, ':', chunk, count) ||
            !ToolArguments::ParseNumber(kind, layer.iKind) || !ToolArguments::ParseNumber(count, instances))
            return false;
        uint16 index = 0;
        if (!ToolArguments::ParseNumber(chunk, index))
            return false;
        layer.aChunks.push_back(index);
        for (uint32 i = 0; i < instances; ++i)
        {
            TerrainDescription::Instance instance;
            instance.iChunk = index;
            instance.iLayer = uint32(oTerrain.aVegetationLayers.size());
            instance.vPosition = EngineCore::Vector3(float(i), 0.0f, 0.0f);
            oTerrain.aInstances.push_back(instance);
        }
        oTerrain.aVegetationLayers.push_back(layer);
        return true;
    }

    bool Apply(const std::string& option, const std::string& value)
    {
        std::string left, right;
        uint32 number = 0;
        if (option == "--height-map")
            return sImage = value, true;
        if (option == "--height")
            return ToolArguments::ParseNumber(value, fHeight);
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
        if (option == "--stream")
            return ToolArguments::ParseNumber(value, number) && (bStreamOnly = number != 0, true);
        if (option == "--vegetation")
            return AddVegetation(value);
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
        EngineCore::Array<uint8>& content = scene.aRawContent[SceneDescription::kRawTerrain];
        if (!Tools::TerrainHeightImage::Apply(image, fHeight, oTerrain) || !Tools::TerrainWriter::WriteToContent(oTerrain, content))
            return std::fprintf(stderr, "qelterrain: the chunk size must be a whole multiple of (vertices - 1)\n"), false;
        if (!bStreamOnly)
            return Tools::SceneFileWriter::WriteToFile(scene, path);
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(content.GetData()), std::streamsize(content.GetCount()));
        return out.good() || (std::fprintf(stderr, "qelterrain: cannot write '%s'\n", path), false);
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
