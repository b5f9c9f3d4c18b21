// qelterrain: writes a scene file (".scn") holding a terrain made from a height map image (PNG, TGA
// or plain-text PPM, its red channel, or grey, as the height) laid over a grid of chunks; or the
// terrain's data stream alone, the content of a scene's terrain section (for qelscene's
// --raw-section, or as fuzzing seeds); or, with "heightmap", a height map resource (".hmp"), which a
// game loads by name and the terrain's geometry modifier records name.

#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "Tools/Common/GivenOnce.h"
#include "Tools/Common/ToolArguments.h"
#include "Tools/Common/WriterOutput.h"
#include "Tools/Object/ObjectRecordOptions.h"
#include "Tools/Scene/SceneFileWriter.h"
#include "Tools/Terrain/HeightMapDocument.h"
#include "Tools/Terrain/TerrainChunkTreeOptions.h"
#include "Tools/Terrain/TerrainHeightImage.h"
#include "Tools/Terrain/TerrainVegetationOptions.h"
#include "Tools/Terrain/TerrainWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using namespace Quorin;
using Quorin::Tools::ObjectRecordOptions;
using Quorin::Tools::SceneDescription;
using Quorin::Tools::TerrainDescription;
using Quorin::Tools::ToolArguments;

// Layers, plants, modifiers and the chunks they cover add up, and the textures by chunk and slot; the
// terrain holds one of each other option, a layer and a modifier one of each of theirs.
constexpr const char* kRepeating[] = {"--vegetation", "--layer-chunk", "--plant", "--scatter", "--modifier", "--modifier-chunk", "--chunk-texture", "--node-texture"};
// Options that fill the last vegetation layer, as those of kOfModifier fill the last modifier.
// TakeOption counts them once per layer or modifier; one left out of its list would be counted
// once for the whole terrain, and so be refused for a second layer.
constexpr const char* kOfLayer[] = {"--layer-resource", "--layer-color", "--layer-size", "--layer-view-distance", "--layer-parameters", "--layer-flags", "--layer-name"};
constexpr const char* kOfModifier[] = {"--modifier-floats", "--modifier-height-maps"};
// A height map's images and samples add up.
constexpr const char* kHeightMapRepeating[] = {"--image", "--samples"};

// Prints the help of both modes, the scene and the height map, because main hands this one
// function to both of its WriteOneFile calls.
int Usage()
{
    // This text is a format string: its two %s take the helper classes' own help, in the order of
    // the arguments at the end, and a literal percent sign added here would have to be doubled.
    std::fprintf(stderr, "usage: qelterrain <file.scn> --height-map IMAGE [option]... [@file]...\n"
                         "  A game finds a scene as Scenes/NAME.scn, a height map as Resources/HeightMaps/NAME.hmp.\n"
                         "  --height-map IMAGE   PNG, TGA or plain-text PPM: its red channel gives the heights, black 0, white the --height\n"
                         "  --height H           height of white (default 10; within 1e8 of 0)\n"
                         "  --chunks X:Z         chunks along x and z (default 1:1), at most 65535 in all, the longer side a\n"
                         "                       whole multiple of the shorter; a chunk is numbered x + z * X (0 at the origin's\n"
                         "                       corner, x along +x, z along +z), as the options that name a CHUNK take it\n"
                         "  --chunk-size N       units along a chunk's side, even (default 32; a multiple of 32 before version 31)\n"
                         "  --vertices N         vertices along a chunk's side, 2 to 253 (default 33); the chunk size\n"
                         "                       must be a whole multiple of N - 1\n"
                         "  --origin X,Y,Z       the terrain's corner of least x and z; Y is added to every height (each\n"
                         "                       within 1e8 of 0)\n"
                         "  --flags N            terrain flags: 0x2 lightmapped chunks hand their texture placement to the device,\n"
                         "                       0x4 and 0x8 receive and cast dynamic shadows, 0x10 dynamic lights, 0x20 physics on\n"
                         "                       the chunks, 0x40 compact normals when the engine saves, 0x80 the resource search\n"
                         "                       leaves out the node textures, 0x100 per-pixel lighting in main views; versions 17\n"
                         "                       and later keep them, up to 21 with 0x10, up to 38 with 0x100 as 0x10\n"
                         "  --version N          terrain stream version, 1 to 39 (default 39)\n"
                         "  --vegetation N:CHUNK:INSTANCES  a vegetation layer of kind N (0 texture, 1 model, 2 none) over\n"
                         "                       chunk CHUNK, with that many instances in a row along x from its centre, a unit\n"
                         "                       apart, up to its edge (repeatable)\n"
                         "%s%s"
                         "  --stream 1           write the terrain's data stream alone instead of a scene file\n"
                         "  --modifier A,B,C     a geometry modifier record with the values a, b and c (0 to 255); the\n"
                         "                       options below fill the last one (repeatable)\n"
                         "  --modifier-floats F,...  its fourteen floats (fewer leave the rest 0)\n"
                         "  --modifier-height-maps NAME1,NAME2  its two height maps (HeightMaps/); an empty name names none\n"
                         "  --modifier-chunk CHUNK[:IMAGE]  a chunk it covers, wholly, or under a mask: a square IMAGE of\n"
                         "                       at most 255 pixels a side, its red channel the coverage (repeatable)\n"
                         "       qelterrain heightmap <file.hmp> [option]... [@file]...\n"
                         "  --image IMAGE        samples from the image, row after row from the bottom: its red channel\n"
                         "                       times --height; values 1 and 2 become its width and height\n"
                         "  --height H           height of white for every --image (default 1)\n"
                         "  --samples S,S,...    samples, appended\n"
                         "  --values V1,V2,V3    the three header values (0 to 65535; default 0,0,1); V1 x V2, unless both\n"
                         "                       are 0, must be the number of samples\n"
                         "  --bytes B1,B2        the two header bytes (0 to 255; default 0,0)\n"
                         "An argument @file reads further options from the file, an option and its value a line; '#' starts a comment.\n",
                 Tools::TerrainChunkTreeOptions::Usage(), Tools::TerrainVegetationOptions::Usage());
    std::fprintf(stderr, "A terrain: %s  (the --layer- options once a layer, --modifier-floats and --modifier-height-maps once a\n"
                         "  modifier, --chunk-texture and --node-texture once a chunk or node and slot)\nA height map: %s",
                 Tools::GivenOnce::DescribeRepeating(kRepeating).c_str(), Tools::GivenOnce::DescribeRepeating(kHeightMapRepeating).c_str());
    return 2;
}

// Gathers the options in whatever order they come and does the work in Save. Apply checks what a
// value shows by itself and stores it; checks that need two options, such as a chunk index against
// --chunks or the flags against --version, wait for Save, since either option may come last. Order
// does matter for a modifier: its options are refused until a --modifier has been given.
struct Builder
{
    // Apply fills this description option by option; the heights come last, in Save, from the
    // image.
    TerrainDescription oTerrain;
    // Kept as a path and opened in Save, after the checks that need no image.
    std::string sImage;
    // The scale of the image's heights, used in Save, so --height may come before or after
    // --height-map.
    float fHeight = 10.0f;
    bool bStreamOnly = false;
    // The --flags given, checked against the version when saved.
    std::string sFlags;
    // The longest row --vegetation plants, which must stay inside its chunk.
    uint32 iLongestRow = 0;
    // The chunks vegetation layers and modifiers name, which must be the terrain's.
    std::vector<uint32> aChunkIndices;
    // Keeps what its options say until Save hands it the terrain, whereas the Apply of oVegetation
    // is given the terrain at once as well.
    Tools::TerrainChunkTreeOptions oChunkTree;
    Tools::TerrainVegetationOptions oVegetation;
    // Three separate counts: oGiven for the terrain with its list of repeating options, and one
    // each for the current layer and the current modifier, whose lists are empty because none of
    // their options may repeat within a part. The texts name the part these two count for.
    Tools::GivenOnce oGiven{kRepeating}, oLayerGiven{{}, "the vegetation layer"}, oModifierGiven{{}, "the modifier"};

    // Each option once where it is held.
    bool TakeOption(const std::string& option, const std::string& value)
    {
        // The layer's count starts anew before the option is counted, so --layer-size may be given
        // once after each --vegetation, but not twice after the same one. The option --vegetation
        // itself is counted by oGiven, which lets it repeat.
        if (option == "--vegetation")
            oLayerGiven.StartPart();
        if (option == "--modifier")
            oModifierGiven.StartPart();
        // An option in neither list, an unknown one included, goes to oGiven; Apply refuses
        // unknown names further on.
        return Tools::GivenOnce::Holds(kOfLayer, option)      ? oLayerGiven.Take(option, value)
               : Tools::GivenOnce::Holds(kOfModifier, option) ? oModifierGiven.Take(option, value)
                                                              : oGiven.TakeOption(option, value);
    }

    // Turns one value into a layer and its row of instances. With "1:3:4" as the first layer, kind
    // 1 is laid over chunk 3 and four instances are added at x 0, 1, 2 and 3, all with layer index
    // 0. Every part is parsed before a member changes, so a bad value leaves the terrain as it
    // was.
    bool AddVegetation(const std::string& value)
    {
        std::string kind, rest, chunk, count;
        TerrainDescription::VegetationLayer layer;
        uint32 instances = 0;
        // The value is split twice, into the kind and the rest, then the rest into chunk and
        // count; a missing ':' fails either split. A count of 0 is allowed and gives a layer
        // without instances from this option.
        if (!ToolArguments::Split(value, ':', kind, rest) || !ToolArguments::Split(rest, ':', chunk, count) ||
            !ToolArguments::ParseNumber(kind, layer.iKind, uint8(0), uint8(2)) || !ToolArguments::ParseNumber(count, instances, 0u, 0xFFFFu))
            return false;
        // Sixteen bits are enough for a chunk index, as a terrain has at most 65535 chunks.
        uint16 index = 0;
        if (!ToolArguments::ParseNumber(chunk, index))
            return false;
        // Checked when saved too: --chunks and --chunk-size may come after.
        aChunkIndices.push_back(index);
        // The longest row is enough for the check in Save, because the chunks share one size. With
        // the default size of 32 the edge is 16 units from the centre: 17 instances end at x 16
        // and fit, 18 end at 17 and are refused.
        iLongestRow = std::max(iLongestRow, instances);
        layer.aChunks.push_back(index);
        for (uint32 i = 0; i < instances; ++i)
        {
            TerrainDescription::Instance instance;
            instance.iChunk = index;
            // The layer is not in the list yet, so the list's size is the index it is about to
            // get. Adding the layer before this loop would make its instances point one past it.
            instance.iLayer = uint32(oTerrain.aVegetationLayers.size());
            // The position is relative to the centre of the chunk, not to the terrain's origin, so
            // the first instance stands at the centre itself.
            instance.vPosition = EngineCore::Vector3(float(i), 0.0f, 0.0f);
            oTerrain.aInstances.push_back(instance);
        }
        oTerrain.aVegetationLayers.push_back(layer);
        return true;
    }

    // Adds a chunk to the last modifier, from "CHUNK" alone or "CHUNK:IMAGE". Without an image the
    // mask size stays 0 and the mask empty, which stands for a chunk covered wholly.
    bool AddModifierChunk(const std::string& value)
    {
        TerrainDescription::GeometryModifier::Chunk chunk;
        // The index starts as the whole value, for the form that has no ':' and therefore no mask.
        std::string index = value, image;
        const bool masked = ToolArguments::Split(value, ':', index, image);
        // Checked before back() is used below, which is undefined on an empty list.
        if (oTerrain.aGeometryModifiers.empty())
            return ToolArguments::Refuse("no modifier yet: give --modifier first");
        if (!ToolArguments::ParseNumber(index, chunk.iIndex))
            return false;
        // Remembered so that Save can hold the index against the final chunk count.
        aChunkIndices.push_back(chunk.iIndex);
        Tools::TextureImage mask;
        if (masked && !Tools::TerrainHeightImage::Read("qelterrain", image, mask))
            return ToolArguments::Refuse("cannot read the mask image");
        // One byte holds the side of the mask, so both the square shape and the limit of 255 must
        // hold before the width is narrowed below.
        if (masked && (mask.iWidth != mask.iHeight || mask.iWidth > 255))
            return ToolArguments::Refuse("a mask is square and at most 255 pixels a side, not %u x %u", mask.iWidth, mask.iHeight);
        chunk.iMaskSize = uint8(masked ? mask.iWidth : 0);
        // Copies the red channel row after row, so pixel (x, y) lands at y * size + x: in a mask
        // of 4 by 4, pixel (1, 2) becomes entry 9. The loops do not run when the size is 0.
        for (uint32 y = 0; y < chunk.iMaskSize; ++y)
            for (uint32 x = 0; x < chunk.iMaskSize; ++x)
                chunk.aMask.push_back(mask.At(x, y)[0]);
        oTerrain.aGeometryModifiers.back().aChunks.push_back(chunk);
        return true;
    }

    // Handles --modifier, which adds a record, and the two options that fill the last record.
    // Apply sends every option starting with "--modifier" here except --modifier-chunk, so an
    // unknown name with that start has to be refused here too.
    bool ApplyModifier(const std::string& option, const std::string& value)
    {
        if (option == "--modifier")
        {
            TerrainDescription::GeometryModifier modifier;
            std::string a, b, c, rest;
            // All three values are required, and the record is added only once they have been
            // parsed, so a bad value leaves no half-filled modifier for later options to fill.
            if (!ToolArguments::Split(value, ',', a, rest) || !ToolArguments::Split(rest, ',', b, c) || !ToolArguments::ParseNumber(a, modifier.aValues[0]) ||
                !ToolArguments::ParseNumber(b, modifier.aValues[1]) || !ToolArguments::ParseNumber(c, modifier.aValues[2]))
                return false;
            oTerrain.aGeometryModifiers.push_back(modifier);
            return true;
        }
        if (option != "--modifier-floats" && option != "--modifier-height-maps")
            return false;
        if (oTerrain.aGeometryModifiers.empty())
            return ToolArguments::Refuse("no modifier yet: give --modifier first");
        TerrainDescription::GeometryModifier& modifier = oTerrain.aGeometryModifiers.back();
        // At least one float must be read; the number 14 is the size of the array and keeps a
        // longer list from being written past it.
        if (option == "--modifier-floats")
            return ToolArguments::ParseNumbers(value, ',', modifier.aFloats, 14) != 0;
        std::string first, second;
        // The comma is required even when a name is empty: "Hills," names the first map only and
        // ",Hills" the second only. Empty names skip the name check, which is meant for real
        // resource names.
        if (!ToolArguments::Split(value, ',', first, second) || (!first.empty() && !ToolArguments::CheckResourceName(first)) ||
            (!second.empty() && !ToolArguments::CheckResourceName(second)))
            return false;
        modifier.aHeightMaps[0] = first.c_str();
        modifier.aHeightMaps[1] = second.c_str();
        return true;
    }

    // Takes one option and its value, and returns false when either is refused. The option is
    // counted first, then offered to the two helpers, and then compared with the names handled
    // here; the first match decides.
    bool Apply(const std::string& option, const std::string& value)
    {
        std::string left, right;
        uint32 number = 0;
        if (!TakeOption(option, value))
            return false;
        if (Tools::TerrainChunkTreeOptions::Handles(option))
            return oChunkTree.Apply(option, value);
        if (Tools::TerrainVegetationOptions::Handles(option))
            return oVegetation.Apply(option, value, oTerrain);
        // The comma operator stores the path first, then the test after it decides the result.
        if (option == "--height-map")
            return sImage = value, !value.empty() || ToolArguments::Refuse("a path cannot be empty");
        // Besides being a number, the height must lie within the world's bounds, as a coordinate
        // must.
        if (option == "--height")
            return ToolArguments::ParseNumber(value, fHeight) && ObjectRecordOptions::CheckInWorld(value, &fHeight, 1);
        // Each side is limited to 65535 by itself here; the limits on their product and ratio
        // concern both sides together and are not tested by this line.
        if (option == "--chunks")
            return ToolArguments::Split(value, ':', left, right) && ToolArguments::ParseNumber(left, oTerrain.iChunksX, uint16(1), uint16(0xFFFF)) &&
                   ToolArguments::ParseNumber(right, oTerrain.iChunksZ, uint16(1), uint16(0xFFFF));
        if (option == "--chunk-size")
            return ToolArguments::ParseNumber(value, oTerrain.iChunkSize, 1u, 0xFFFFFFFFu);
        if (option == "--vertices")
            return ToolArguments::ParseNumber(value, oTerrain.iVertices, uint8(2), uint8(253));
        if (option == "--origin")
            return ObjectRecordOptions::ParsePosition(value, oTerrain.vOrigin);
        // Bits outside kDefinedFlags are refused and named in the message. Only then is the number
        // stored, together with its text: a text that is not empty tells GetFlagsFault that flags
        // were given, which the number alone could not, as 0 may be given too.
        if (option == "--flags")
            return ToolArguments::ParseNumber(value, number) &&
                   ((number & ~EngineCore::Terrain::kDefinedFlags) == 0 ||
                    ToolArguments::Refuse("bits 0x%X are none the terrain reads (0x%X)", number & ~EngineCore::Terrain::kDefinedFlags,
                                          EngineCore::Terrain::kDefinedFlags)) &&
                   (oTerrain.iFlags = number, sFlags = value, true);
        if (option == "--stream")
            return ToolArguments::ParseNumber(value, number, 0u, 1u) && (bStreamOnly = number != 0, true);
        if (option == "--vegetation")
            return AddVegetation(value);
        // Must come before the test for the common prefix below, since this name begins with
        // "--modifier" as well and ApplyModifier would refuse it.
        if (option == "--modifier-chunk")
            return AddModifierChunk(value);
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix.
        if (option.rfind("--modifier", 0) == 0)
            return ApplyModifier(option, value);
        if (option == "--version")
            return ToolArguments::ParseNumber(value, number, 1u, 39u) && (oTerrain.iVersion = uint8(number), true);
        return false;
    }

    // Why the version given reads the flags given otherwise, or null.
    const char* GetFlagsFault() const
    {
        using EngineCore::Terrain;
        // The checks run from the oldest versions to the newest. Version 20, for example, needs
        // 0x10 for the second check and then 0x100 as well for the third, because that one also
        // covers the versions before 22; version 39 passes all three with either bit alone.
        const uint8 version = oTerrain.iVersion;
        const bool dynamicLights = oTerrain.iFlags & Terrain::kFlagForcedOld, perPixel = oTerrain.iFlags & Terrain::kFlagFollowsOld;
        // Flags left at their default are not held against the version.
        if (sFlags.empty())
            return nullptr;
        if (version < Terrain::kVersionFlags)
            return "streams before version 17 keep no flags";
        if (version <= Terrain::kVersionOldFlagsForced && !dynamicLights)
            return "streams up to version 21 are read with 0x10 set: give it";
        if (version < Terrain::kVersionOwnFollowFlag && dynamicLights != perPixel)
            return "streams before version 39 read 0x100 as 0x10: give both or neither";
        return nullptr;
    }

    // Makes the checks that need several options, then reads the image, completes the terrain and
    // writes it. The cheap checks come first, so a contradiction in the options is reported before
    // an image is opened.
    bool Save(const char* path)
    {
        // One factor is widened first, as two 16-bit values would be multiplied as signed int:
        // 65535 times 65535 is 4294836225, which fits in 32 unsigned bits but not in a signed int.
        const uint32 chunks = uint32(oTerrain.iChunksX) * oTerrain.iChunksZ;
        // Indices start at 0, so a terrain of 2 by 3 chunks takes 0 to 5 and refuses 6.
        for (const uint32 index : aChunkIndices)
            if (index >= chunks)
                return std::fprintf(stderr, "qelterrain: chunk %u is past the terrain's %u chunks\n", index, chunks), false;
        if (const char* fault = GetFlagsFault())
            return std::fprintf(stderr, "qelterrain: bad option '--flags %s': %s (--version %u)\n", sFlags.c_str(), fault, oTerrain.iVersion), false;
        // The row starts at the chunk's centre, a unit apart.
        if (iLongestRow && float(iLongestRow - 1) > float(oTerrain.iChunkSize) / 2.0f)
            return std::fprintf(stderr, "qelterrain: a row of %u vegetation instances reaches past its chunk's edge, %g units from its centre\n",
                                iLongestRow, double(oTerrain.iChunkSize) / 2.0),
                   false;
        // Runs before the heights are filled in, so it judges the description as the options left
        // it.
        if (const char* fault = Tools::TerrainWriter::GetFault(oTerrain))
            return std::fprintf(stderr, "qelterrain: %s\n", fault), false;
        Tools::TextureImage image;
        if (!Tools::TerrainHeightImage::Read("qelterrain", sImage, image))
            return false;
        SceneDescription scene;
        // A reference into the scene: the bytes written here are already in place as its terrain
        // section, and need no copy when the scene is saved.
        EngineCore::Array<uint8>& content = scene.aRawContent[SceneDescription::kRawTerrain];
        // The image is not empty: it was read.
        if (!oChunkTree.Save(oTerrain, path) || !Tools::TerrainHeightImage::Apply(image, fHeight, oTerrain) || !oVegetation.Save(oTerrain))
            return false;
        if (!Tools::TerrainWriter::WriteToContent(oTerrain, content))
            return std::fprintf(stderr, "qelterrain: not enough memory for the terrain\n"), false;
        // Both outputs hold the same terrain bytes; the scene file wraps them, while --stream 1
        // writes them bare.
        if (!bStreamOnly)
            return Tools::SceneFileWriter::WriteToFile(scene, path);
        return Tools::WriterOutput::BytesToFile(content.GetData(), content.GetCount(), path, "terrain");
    }
};
}

// Picks the mode from the first argument. Both modes hand WriteOneFile one function that takes an
// option and one that saves, and each pair shares a single object by reference, so what the
// options set is what gets saved.
int main(int argc, char** argv)
{
    // The word is compared whole, so a scene file of exactly this name would have to be given with
    // a path, such as "./heightmap".
    if (argc >= 2 && std::strcmp(argv[1], "heightmap") == 0)
    {
        Tools::HeightMapDocument document;
        // The mode's own list: --image and --samples may repeat here because their samples are
        // appended, while the other options are taken once.
        Tools::GivenOnce given(kHeightMapRepeating);
        return ToolArguments::WriteOneFile(
            argc - 1, argv + 1, "qelterrain", Usage,
            [&](const std::string& option, const std::string& value) { return given.TakeOption(option, value) && document.Apply(option, value); },
            [&document](const char* path) { return document.Save(path); });
    }
    Builder builder;
    return ToolArguments::WriteOneFile(
        argc, argv, "qelterrain", Usage, [&builder](const std::string& option, const std::string& value) { return builder.Apply(option, value); },
        [&builder](const char* path) { return builder.Save(path); });
}
