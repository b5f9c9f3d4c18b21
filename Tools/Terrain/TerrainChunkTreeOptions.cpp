/*
 * Reads the command-line options for the chunk tree's textures, material colours and node mesh
 * resolution, and later applies them to a terrain description. The work has two stages because an
 * option is read without sight of the terrain's grid or version: Apply parses each value and keeps
 * it in the members, and Save then checks the kept values against the terrain and fills it in.
 * Save settles the resolution and the colours first, checks the listed names, has the image cut
 * and its files written, and lays the listed names over the cut ones last.
 */
#include "Tools/Terrain/TerrainChunkTreeOptions.h"

#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "Tools/Common/ToolArguments.h"
#include "Tools/Terrain/TerrainHeightImage.h"
#include "Tools/Terrain/TerrainTextureCutter.h"
#include "Tools/Terrain/TerrainTextureFiles.h"
#include "Tools/Terrain/TerrainTreeLayout.h"
#include "Tools/Texture/TextureFileWriter.h"

#include <algorithm>
#include <cstdio>

namespace Quorin::Tools
{
namespace
{
// The least side also ends the chain of levels in WriteCut: no level of a cut texture is smaller
// than 8 texels.
constexpr uint32 kLeastSide = 8, kLargestSide = 2048;
constexpr uint8 kTreeVersion = 12;
constexpr uint8 kResolutionVersion = 31;
constexpr uint32 kEngineResolution = 32;
// Two limits, since the streams gained colours 2 to 4 and the first colour at different versions.
constexpr uint8 kColorsVersion = 4, kFirstColorVersion = 26;
// Streams before this version hold two names a chunk or node, not three.
constexpr uint8 kThirdNameVersion = 18;

// The engine looks a name up under its texture folder, and fails one that would leave it.
bool CheckTextureName(const std::string& name)
{
    // The null character is looked for first because c_str() ends at it: the path check, and later
    // the terrain's own copy of the name, would see only the part before it.
    if (name.find('\0') != std::string::npos || !EngineCore::FileUtils::IsConfinedPath(EngineCore::String(name.c_str())))
        return ToolArguments::Refuse("a texture name is a path inside the texture folder: not empty, no '..' and not from the root");
    return true;
}
}

bool TerrainChunkTreeOptions::Handles(const std::string& option)
{
    // The prefix test also claims "--texture-" options that Apply has no branch for; they fall
    // through to its last return and fail there.
    return option == "--chunk-texture" || option == "--node-texture" || option == "--node-mesh-resolution" || option == "--colors" ||
           option.rfind("--texture-", 0) == 0;
}

const char* TerrainChunkTreeOptions::Usage()
{
    return "  --chunk-texture CHUNK:SLOT:NAME  names texture SLOT (0 colour, 1 normal map, 2 light map) of chunk CHUNK\n"
           "                       (Resources/Textures/NAME.pvr; slot 2 from version 18; repeatable)\n"
           "  --node-texture NODE:SLOT:NAME    the same for interior node NODE of the chunk tree (from version 12)\n"
           "  --texture-image IMAGE  laid over the whole terrain (as the height map) and cut into the colour\n"
           "                       texture of every chunk and interior node, written as .pvr files of plain\n"
           "                       8-bit texels (no compressed block reaches across a chunk's edge)\n"
           "  --texture-side N     texels along a cut texture's side, a power of two from 8 to 2048 (default 64)\n"
           "  --texture-prefix P   the cut textures' names: P + \"Chunk\" + chunk, P + \"Node\" + node (default Terrain)\n"
           "  --texture-folder DIR where the cut textures go (default: the output's folder)\n"
           "  --colors C1,C2,C3,C4 the colours of the material the chunks are drawn with, RRGGBBAA each: C1\n"
           "                       emissive, C2 ambient, C3 diffuse, C4 specular; the material doubles its light,\n"
           "                       so 80 shows the textures at the full light (default 000000FF,808080FF,808080FF,\n"
           "                       000000FF; versions 4 to 25 keep C2 to C4 alone, older ones none)\n"
           "  --node-mesh-resolution N  cells along a side of every node mesh, 1 to 255, an even count that\n"
           "                       divides the chunk size (from version 31; default the most such up to 32; before\n"
           "                       version 31 the engine takes 32 and the chunk size must be a multiple of 32)\n";
}

bool TerrainChunkTreeOptions::ApplyNamed(const std::string& option, const std::string& value)
{
    Named named;
    std::string index, rest, slot;
    if (!ToolArguments::Split(value, ':', index, rest) || !ToolArguments::Split(rest, ':', slot, named.sName))
        return ToolArguments::Refuse("takes INDEX:SLOT:NAME");
    // The index is only held to a general range here; CheckNamed compares it with the terrain's
    // real counts. The key for oGiven is built from the parsed numbers, not from the text, so one
    // slot has one key however its numbers were written. Take stands last in the chain so that a
    // value refused by an earlier test does not claim the slot.
    if (!ToolArguments::ParseNumber(index, named.iIndex, 0u, 0xFFFEu) || !ToolArguments::ParseNumber(slot, named.iSlot, 0u, 2u) ||
        !CheckTextureName(named.sName) || !oGiven.Take(option + " " + std::to_string(named.iIndex) + ":" + std::to_string(named.iSlot), value))
        return false;
    named.sOption = option;
    named.sValue = value;
    aNamed.push_back(named);
    return true;
}

bool TerrainChunkTreeOptions::Apply(const std::string& option, const std::string& value)
{
    if (option == "--chunk-texture" || option == "--node-texture")
        return ApplyNamed(option, value);
    if (option == "--texture-image")
        return !value.empty() ? (sImage = value, true) : ToolArguments::Refuse("a path cannot be empty");
    // Remembered for Save, which can only tell once all options are read whether an image came
    // with them, and which then quotes this option in its message.
    if ((option == "--texture-side" || option == "--texture-prefix" || option == "--texture-folder") && sCutOption.empty())
        sCutOption = option + " " + value;
    // Each further level halves the side, so a power of two keeps the halves whole. 64 & 63 is 0
    // and passes; 96 & 95 is 64 and is refused. Zero would pass the bit test too, but the range
    // has already excluded it.
    if (option == "--texture-side")
        return ToolArguments::ParseNumber(value, iSide, kLeastSide, kLargestSide) &&
               ((iSide & (iSide - 1)) == 0 || ToolArguments::Refuse("the side is a power of two"));
    // The prefix is judged as part of a complete name, the way the cutter will use it, so
    // "Terrain" is tested as "TerrainChunk0".
    if (option == "--texture-prefix")
        return CheckTextureName(value + "Chunk0") && (sPrefix = value, true);
    if (option == "--colors")
    {
        std::string rest = value, color;
        // Three splits take C1 to C3 off the front, and whatever remains is read as C4, so a fifth
        // colour is not split off but reaches ParseColor as part of the fourth.
        for (uint32 i = 0; i < 4; ++i)
        {
            if (i < 3 && !ToolArguments::Split(rest, ',', color, rest))
                return ToolArguments::Refuse("takes four colours, C1,C2,C3,C4");
            if (!ToolArguments::ParseColor(i < 3 ? color : rest, aColors[i]))
                return false;
        }
        // Set only after all four colours have been read: a non-empty sColors tells Save that
        // aColors holds given values, not the defaults.
        return sColors = value, true;
    }
    // Only the range is tested here. Whether the count is even and divides the chunk depends on
    // the chunk size, so GetResolutionFault decides that in Save.
    if (option == "--node-mesh-resolution")
        return ToolArguments::ParseNumber(value, iResolution, 1u, 255u);
    if (option == "--texture-folder")
        return !value.empty() ? (sFolder = value, true) : ToolArguments::Refuse("an empty folder");
    return false;
}

bool TerrainChunkTreeOptions::CheckNamed(const Named& named, const TerrainDescription& terrain) const
{
    // The cast keeps the product of two 16-bit counts out of signed int, which 65535 × 65535 would
    // overflow; it fits in 32 unsigned bits.
    const uint32 chunks = uint32(terrain.iChunksX) * terrain.iChunksZ;
    const TerrainTreeLayout layout(terrain.iChunksX, terrain.iChunksZ);
    const std::vector<TerrainTreeLayout::Node>& nodes = layout.GetNodes();
    const bool chunk = named.sOption == "--chunk-texture";
    const char* reason = nullptr;
    // Must live as long as `reason`, which may point into it until the message is printed.
    char text[160];
    // The tests run from the grid to the version, and the first that matches gives the reason. The
    // node's index is compared with the size before it is used to look the node up. If a lone root
    // splits once into four single chunks, the nodes are 0 to 4 and only node 0 can be given a
    // texture.
    if (chunk && named.iIndex >= chunks)
        std::snprintf(text, sizeof(text), "the terrain has %u chunk(s), 0 to %u", chunks, chunks - 1), reason = text;
    else if (!chunk && (named.iIndex >= nodes.size() || nodes[named.iIndex].iChunk != TerrainTreeLayout::kNone))
        // A leaf shows its chunk's names: the engine keeps none for it.
        std::snprintf(text, sizeof(text), "node %u is not an interior node of the chunk tree (%zu node(s))", named.iIndex, nodes.size()), reason = text;
    else if (!chunk && terrain.iVersion < kTreeVersion)
        reason = "streams before version 12 hold no chunk tree";
    else if (named.iSlot == 2 && terrain.iVersion < kThirdNameVersion)
        reason = "streams before version 18 hold no texture 2";
    if (reason)
        std::fprintf(stderr, "qelterrain: bad option '%s %s': %s\n", named.sOption.c_str(), named.sValue.c_str(), reason);
    return !reason;
}

const char* TerrainChunkTreeOptions::GetResolutionFault(const TerrainDescription& terrain, char (&text)[160]) const
{
    // A node mesh's grid runs n cells of whole units from half of them (rounded down) before its
    // node's middle: it covers its node only when n is even and divides the node's width.
    const uint32 size = terrain.iChunkSize, given = iResolution;
    // A resolution of 0, meaning none was given, passes each of these tests and yields null; Save
    // then picks one itself.
    if (given > size)
        return "above the chunk size, a leaf's mesh would have no cells";
    // 32 itself is let through for older streams, as it is what the engine draws them with anyway.
    if (given && given != kEngineResolution && terrain.iVersion < kResolutionVersion)
        return "streams before version 31 hold no resolution (the engine takes 32)";
    if (given % 2)
        return "an odd count of cells sets each node mesh half a cell off its node";
    // With 12 cells on a chunk of 32, each cell is 2 whole units wide, and 32 % 12 leaves 8 units
    // uncovered. The comma returns the caller's buffer, so the result is valid only while that
    // buffer is.
    if (given && size % given)
        return std::snprintf(text, sizeof(text), "%u cells of whole units leave a gap of %u unit(s) on each chunk of %u", given, size % given, size), text;
    return nullptr;
}

uint32 TerrainChunkTreeOptions::ChooseResolution(uint32 chunkSize)
{
    // Starts at the largest even count not above 32 or the chunk size and steps down by two. A
    // chunk of 48 tries 32, 30, 28 and 26 and takes 24; an even size ends at 2 at the latest. An
    // odd size has no even divisor and gives 0, and stopping at 2 keeps the unsigned counter from
    // wrapping.
    for (uint32 cells = std::min(kEngineResolution, chunkSize - chunkSize % 2); cells >= 2; cells -= 2)
        if (chunkSize % cells == 0)
            return cells;
    return 0;
}

// Needs the terrain's grid, chunk size and version to be final. The terrain is filled in step by
// step, so a false return can leave it partly changed.
bool TerrainChunkTreeOptions::Save(TerrainDescription& terrain, const std::string& outputPath) const
{
    char text[160];
    if (const char* fault = GetResolutionFault(terrain, text))
        return std::fprintf(stderr, "qelterrain: bad option '--node-mesh-resolution %u': %s\n", iResolution, fault), false;
    // Streams without a resolution are drawn with the engine's 32 cells.
    const uint32 resolution = iResolution                                   ? iResolution
                              : terrain.iVersion < kResolutionVersion ? (terrain.iChunkSize % kEngineResolution ? 0 : kEngineResolution)
                                                                      : ChooseResolution(terrain.iChunkSize);
    // Reached only when no resolution was given, because a given one that does not fit has failed
    // above. A chunk size of 48 is refused before version 31, where 48 % 32 leaves 16, but gets 24
    // cells from version 31 on.
    if (!resolution)
    {
        const char* why = terrain.iVersion < kResolutionVersion
                              ? "streams before version 31 draw node meshes of 32 cells of whole units: the chunk size must be a multiple of 32"
                              : "node meshes run an even count of cells of whole units across a chunk: the chunk size must be even";
        return std::fprintf(stderr, "qelterrain: bad option '--chunk-size %u': %s (--version %u)\n", terrain.iChunkSize, why, terrain.iVersion), false;
    }
    // The cast loses nothing: a given value is at most 255 and a chosen one at most 32.
    terrain.iNodeMeshResolution = uint8(resolution);
    if (!sColors.empty())
    {
        // Streams keep colours 2 to 4 from version 4 and the first from 26; the engine's default fills the rest.
        const TerrainDescription defaults;
        const char* reason = terrain.iVersion < kColorsVersion                                                  ? "streams before version 4 keep no colours"
                             : terrain.iVersion < kFirstColorVersion && aColors[0] != defaults.aColors[0] ? "streams before version 26 keep no first colour: give 000000FF"
                                                                                                           : nullptr;
        if (reason)
            return std::fprintf(stderr, "qelterrain: bad option '--colors %s': %s\n", sColors.c_str(), reason), false;
    }
    // Runs without --colors as well, so that this class's brighter ambient default replaces the
    // one a TerrainDescription starts with. Below version 4 the terrain's colours stay as they
    // are.
    if (terrain.iVersion >= kColorsVersion)
        std::copy(aColors, aColors + 4, terrain.aColors);
    // Done before the image is cut, so that a bad listed name fails before any texture file has
    // been written.
    for (const Named& named : aNamed)
        if (!CheckNamed(named, terrain))
            return false;
    if (sImage.empty() && !sCutOption.empty())
        return std::fprintf(stderr, "qelterrain: bad option '%s': there is no --texture-image to cut\n", sCutOption.c_str()), false;
    if (!sImage.empty() && !WriteCut(terrain, outputPath))
        return false;
    // Listed names replace cut ones.
    const uint32 chunks = uint32(terrain.iChunksX) * terrain.iChunksZ;
    const size_t nodes = TerrainTreeLayout(terrain.iChunksX, terrain.iChunksZ).GetNodes().size();
    // Runs after WriteCut, since the cutter sets slot 0 of each chunk and interior node and would
    // overwrite a name listed for it.
    for (const Named& named : aNamed)
    {
        const bool chunk = named.sOption == "--chunk-texture";
        std::vector<TerrainDescription::TextureNames>& names = chunk ? terrain.aChunkTextures : terrain.aNodeTextures;
        // Grows the list to the full count, never shrinks it: one listed name makes room for all
        // chunks or nodes, and the entries not named stay empty. CheckNamed has already kept
        // iIndex below that count.
        names.resize(std::max(names.size(), chunk ? size_t(chunks) : nodes));
        names[named.iIndex][named.iSlot] = named.sName.c_str();
    }
    return true;
}

bool TerrainChunkTreeOptions::WriteCut(TerrainDescription& terrain, const std::string& outputPath) const
{
    TextureImage image;
    if (!TerrainHeightImage::Read("qelterrain", sImage, image))
        return false;
    const size_t slash = outputPath.rfind('/');
    // An output of "out/level" gives the folder "out" and a bare "level" gives ".". For "/level"
    // the folder is empty, and the "/" added to the path below still leads to the root.
    const std::string folder = !sFolder.empty() ? sFolder : slash == std::string::npos ? std::string(".") : outputPath.substr(0, slash);
    // Counts the levels whose side is at least 8: a side of 64 gives 64, 32, 16 and 8, so 4
    // levels, and a side of 8 gives 1.
    uint32 levels = 1;
    while ((iSide >> levels) >= kLeastSide)
        ++levels;
    // Besides returning the pictures, this sets their names in the terrain's slot 0, so the
    // terrain refers to the files before they exist.
    const std::vector<TerrainTextureCutter::Texture> textures = TerrainTextureCutter::Cut(image, iSide, sPrefix, terrain);
    std::vector<std::vector<uint8>> files;
    // All files are encoded in memory before the first is saved, so an encoding failure writes
    // nothing. The result runs parallel to `textures`, which the loop below relies on. A failed
    // save, in contrast, leaves the files saved before it in place.
    if (!TerrainTextureFiles::Encode(textures, levels, files))
        return std::fprintf(stderr, "qelterrain: cannot encode the textures of '%s'\n", sImage.c_str()), false;
    for (size_t i = 0; i < textures.size(); ++i)
    {
        const std::string path = folder + "/" + textures[i].sName + ".pvr";
        if (!TextureFileWriter::SaveFile(path, files[i]))
            return std::fprintf(stderr, "qelterrain: cannot write the texture '%s'\n", path.c_str()), false;
    }
    return true;
}
}
