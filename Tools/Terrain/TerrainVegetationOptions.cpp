/*
 * Reads the options that fill the vegetation layer added last, and places its instances. What can
 * be settled at once goes straight into the terrain, while anything that depends on the stream
 * version, the grid or the ground is also kept as a Pending record. Save goes through those
 * records in the order given, checks each, sets standing instances on the ground and scatters the
 * random ones. It therefore has to run after the terrain's grid, origin and height function are
 * final.
 */
#include "Tools/Terrain/TerrainVegetationOptions.h"

#include "EngineCore/HighLevel/Dynamics/DYNInputCheck.h"
#include "EngineCore/HighLevel/Terrain/TerrainVegetationLayer.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "Tools/Common/ToolArguments.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

namespace Quorin::Tools
{
namespace
{
// Sizes the version table, and caps how many numbers --layer-parameters takes.
constexpr uint32 kParameterCount = 16;
// Each parameter's first stream version, in number order.
constexpr uint8 kParameterVersions[kParameterCount] = {0, 0, 2, 2, 21, 21, 37, 29, 29, 29, 29, 3, 3, 20, 20, 33};
constexpr uint8 kNameVersion = 36;
// The highest layer kind that names a resource: kinds 0 and 1 do, any above does not.
constexpr uint8 kNamedKinds = 1;
constexpr float kDegree = 3.14159265358979f / 180.0f;
using Layer = EngineCore::TerrainVegetationLayer;

// The orientation an instance keeps: a turn about y, each element of its rows times 127.
void SetYaw(TerrainDescription::Instance& instance, float degrees)
{
    // Cosine and sine stay within -1 to 1, so the rounded products, and the negated sine below,
    // fit in int8. At 90 degrees c is 0 and s is 127, which gives the rows (0, 0, -127), (0, 127,
    // 0) and (127, 0, 0).
    const int8 c = int8(std::lround(std::cos(degrees * kDegree) * 127.0f)), s = int8(std::lround(std::sin(degrees * kDegree) * 127.0f));
    const int8 rows[9] = {c, 0, int8(-s), 0, 127, 0, s, 0, c};
    std::copy(rows, rows + 9, instance.aOrientation);
}

// The colour's low byte holds the instance's scale, 0 to 255 for 0 to 1.
uint32 ColorWithScale(uint32 rgb, float scale) { return rgb << 8 | uint32(std::lround(scale * 255.0f)); }

bool ParseScale(const std::string& text, float& scale) { return ToolArguments::ParseNumber(text, scale, 0.0f, 1.0f); }
}

bool TerrainVegetationOptions::Handles(const std::string& option) { return option.rfind("--layer-", 0) == 0 || option == "--plant" || option == "--scatter"; }

const char* TerrainVegetationOptions::Usage()
{
    return "The options below fill the vegetation layer added last:\n"
           "  --layer-resource NAME  its texture (kind 0, Textures/) or object model (kind 1, Models/)\n"
           "  --layer-color RRGGBBAA  its colour\n"
           "  --layer-size W,H     an instance's width and height at scale 1 (not below 0)\n"
           "  --layer-view-distance D  instances farther than D are not drawn (not below 0; default 100)\n"
           "  --layer-parameters P1,P2,...  its parameters 1 to 16, in order (each from its stream version)\n"
           "  --layer-flags N      0x2 hidden, 0x4 drawn in reflections, 0x8 in refractions\n"
           "  --layer-name NAME    its name (stream version 36 and later)\n"
           "  --layer-chunk CHUNK  a further chunk it covers (repeatable)\n"
           "  --plant CHUNK:X,[Y,]Z[:YAW[:SCALE[:RRGGBB]]]  an instance at X,Z from the chunk's centre (inside\n"
           "                       the chunk), at height Y (within 1e8 of 0) or, without it, standing on the\n"
           "                       terrain, turned YAW degrees about y, of SCALE 0 to 1, coloured (repeatable)\n"
           "  --scatter CHUNK:COUNT:SEED[:LEAST,MOST]  COUNT instances over the chunk, on the terrain, turned and\n"
           "                       scaled (from LEAST to MOST, 0 to 1) at random from SEED (repeatable)\n";
}

// Needs at least one layer, which Apply makes sure of, since back() on an empty list is undefined.
bool TerrainVegetationOptions::ApplyToLayer(const std::string& option, const std::string& value, TerrainDescription& terrain)
{
    TerrainDescription::VegetationLayer& layer = terrain.aVegetationLayers.back();
    // Filled in before the option is known; only the branches whose value has to be checked
    // against the finished terrain add it to aPending.
    Pending pending;
    pending.sOption = option;
    pending.sValue = value;
    pending.iLayer = uint32(terrain.aVegetationLayers.size() - 1);
    if (option == "--layer-resource")
    {
        if (layer.iKind > kNamedKinds)
            return ToolArguments::Refuse("a layer of kind %u names no resource", layer.iKind);
        if (!EngineCore::FileUtils::IsConfinedPath(EngineCore::String(value.c_str())))
            return ToolArguments::Refuse("a resource name is a path inside its folder: not empty, no '..' and not from the root");
        layer.sResource = value.c_str();
        return true;
    }
    if (option == "--layer-color")
        return ToolArguments::ParseColor(value, layer.iColor);
    if (option == "--layer-size")
    {
        // Read into a local first, so a refused size leaves the layer's own untouched.
        float size[2] = {};
        if (!ToolArguments::ParseExactNumbers(value, ',', size, 2))
            return false;
        if (size[0] < 0.0f || size[1] < 0.0f)
            return ToolArguments::Refuse("a size is not below 0");
        layer.vSize = EngineCore::Vector2(size[0], size[1]);
        return true;
    }
    if (option == "--layer-view-distance")
        return ToolArguments::ParseNumber(value, layer.fViewDistance, 0.0f, 1e30f);
    if (option == "--layer-parameters")
    {
        // One place more than the limit, so that a seventeenth number shows up in the count and is
        // refused instead of going unnoticed.
        float parameters[kParameterCount + 1] = {};
        const uint32 count = ToolArguments::ParseNumbers(value, ',', parameters, kParameterCount + 1);
        if (!count || count > kParameterCount)
            return ToolArguments::Refuse("takes 1 to 16 numbers");
        // Only the numbers given are copied; the parameters after them keep their values.
        std::copy(parameters, parameters + count, layer.aParameters);
        pending.iParameters = count;
        return aPending.push_back(pending), true;
    }
    if (option == "--layer-flags")
    {
        constexpr uint8 kDefined = Layer::kFlagHidden | Layer::kFlagInReflections | Layer::kFlagInRefractions;
        uint8 flags = 0;
        // The flags reach the layer only when no undefined bit is left over. With the defined bits
        // 0x2, 0x4 and 0x8, a value of 18 (0x12) leaves 0x10 and is refused.
        return ToolArguments::ParseNumber(value, flags) &&
               ((flags & ~kDefined) == 0 || ToolArguments::Refuse("bits 0x%X are none a layer reads (0x%X)", flags & ~kDefined, kDefined)) &&
               (layer.iFlags = flags, true);
    }
    if (option == "--layer-name")
    {
        layer.sName = value.c_str();
        // Marks the record as a name, so that Check tests the stream version and passes over the
        // chunk test, which means nothing here.
        pending.bName = true;
        return aPending.push_back(pending), true;
    }
    if (option == "--layer-chunk")
    {
        uint16 chunk = 0;
        if (!ToolArguments::ParseNumber(value, chunk))
            return false;
        // Stored before the grid is known; the pending record lets Check refuse a chunk that the
        // terrain does not have.
        layer.aChunks.push_back(chunk);
        pending.iChunk = chunk;
        return aPending.push_back(pending), true;
    }
    return false;
}

bool TerrainVegetationOptions::AddInstance(const std::string& value, TerrainDescription& terrain)
{
    std::string chunk, rest, position, turn, scale, color;
    if (!ToolArguments::Split(value, ':', chunk, rest))
        return ToolArguments::Refuse("takes CHUNK:X,[Y,]Z[:YAW[:SCALE[:RRGGBB]]]");
    // When no colon is left, the whole remainder is this field, and clearing `rest` makes the
    // later fields come out empty and keep their defaults. "3:1,2:90" gives chunk 3, position
    // "1,2" and turn "90", with no scale or colour. This counts on a failed Split leaving `rest`
    // as it was.
    if (!ToolArguments::Split(rest, ':', position, rest))
        position = rest, rest.clear();
    if (!ToolArguments::Split(rest, ':', turn, rest))
        turn = rest, rest.clear();
    if (!ToolArguments::Split(rest, ':', scale, color))
        scale = rest;
    TerrainDescription::Instance instance;
    float yaw = 0.0f, size = 1.0f;
    uint32 rgb = 0xFFFFFF;
    if (!ToolArguments::ParseNumber(chunk, instance.iChunk, 0u, 0xFFFEu))
        return false;
    // X,Z stands on the terrain; X,Y,Z is at height Y.
    float xyz[3] = {};
    // One comma means X,Z. Any other count of commas is read as three numbers, so a position with
    // too few or too many fails in the parse.
    const bool standing = std::count(position.begin(), position.end(), ',') == 1;
    if (!ToolArguments::ParseExactNumbers(position, ',', xyz, standing ? 2 : 3))
        return false;
    // Two numbers were read into the first two places, so the second moves to z. The height of 0
    // is only a placeholder until Save puts the instance on the ground.
    if (standing)
        xyz[2] = xyz[1], xyz[1] = 0.0f;
    // Past it, the engine's distances to the instance leave the float range and the physics fails.
    if (!EngineCore::DYNInputCheck::IsInWorld(xyz[1]))
        return ToolArguments::Refuse("height %g is past %g, the farthest from 0 the engine's floats and physics keep working at", double(xyz[1]),
                                     EngineCore::DYNInputCheck::kMaxCoordinate);
    instance.vPosition = EngineCore::Vector3(xyz[0], xyz[1], xyz[2]);
    if ((!turn.empty() && !ToolArguments::ParseNumber(turn, yaw)) || (!scale.empty() && !ParseScale(scale, size)))
        return false;
    // Exactly six digits, because ColorWithScale shifts the colour up by a byte and puts the scale
    // below it: 336699 at scale 0.5 becomes 0x33669980, as 127.5 rounds to 128.
    if (!color.empty() && (color.size() != 6 || !ToolArguments::ParseHexadecimal(color, rgb)))
        return ToolArguments::Refuse("a colour is RRGGBB: its fourth byte holds the scale");
    instance.iLayer = uint32(terrain.aVegetationLayers.size() - 1);
    SetYaw(instance, yaw);
    instance.iColor = ColorWithScale(rgb, size);
    terrain.aInstances.push_back(instance);
    Pending pending;
    pending.sOption = "--plant";
    pending.sValue = value;
    pending.iLayer = instance.iLayer;
    pending.iChunk = instance.iChunk;
    // A chunk is a square around its centre, so the larger of the two distances decides whether
    // the instance is inside. Height plays no part.
    pending.fReach = std::max(std::fabs(xyz[0]), std::fabs(xyz[2]));
    // An index, not a pointer, since the list moves as it grows. It holds only as long as nothing
    // removes or reorders instances before Save.
    pending.iStanding = standing ? terrain.aInstances.size() - 1 : kNotStanding;
    return aPending.push_back(pending), true;
}

// Only records the request: placing the instances needs the chunk size and the ground, so Save
// does it.
bool TerrainVegetationOptions::AddScatter(const std::string& value, TerrainDescription& terrain)
{
    Pending pending;
    pending.sOption = "--scatter";
    pending.sValue = value;
    pending.iLayer = uint32(terrain.aVegetationLayers.size() - 1);
    std::string chunk, rest, count, seed, scales, least, most;
    if (!ToolArguments::Split(value, ':', chunk, rest) || !ToolArguments::Split(rest, ':', count, rest))
        return ToolArguments::Refuse("takes CHUNK:COUNT:SEED[:LEAST,MOST]");
    if (!ToolArguments::Split(rest, ':', seed, scales))
        seed = rest;
    // The count starts at 1 because Save takes a count of 0 to mean that the record is not a
    // scatter.
    if (!ToolArguments::ParseNumber(chunk, pending.iChunk, 0u, 0xFFFEu) || !ToolArguments::ParseNumber(count, pending.iCount, 1u, 65535u) ||
        !ToolArguments::ParseNumber(seed, pending.iSeed))
        return false;
    // Equal scales are accepted and give all the instances that one scale.
    if (!scales.empty() && (!ToolArguments::Split(scales, ',', least, most) || !ParseScale(least, pending.fLeastScale) ||
                            !ParseScale(most, pending.fMostScale) || pending.fLeastScale > pending.fMostScale))
        return ToolArguments::Refuse("the scales are LEAST,MOST, from 0 to 1, the least first");
    return aPending.push_back(pending), true;
}

bool TerrainVegetationOptions::Apply(const std::string& option, const std::string& value, TerrainDescription& terrain)
{
    // Each option here works on the last layer, and the index of that layer is taken as the list's
    // size less one, which would wrap on an empty list.
    if (terrain.aVegetationLayers.empty())
        return ToolArguments::Refuse("no vegetation layer yet: give --vegetation first");
    if (option == "--plant")
        return AddInstance(value, terrain);
    if (option == "--scatter")
        return AddScatter(value, terrain);
    return ApplyToLayer(option, value, terrain);
}

bool TerrainVegetationOptions::Check(const Pending& pending, const TerrainDescription& terrain) const
{
    const uint32 chunks = uint32(terrain.iChunksX) * terrain.iChunksZ;
    char reason[160] = "";
    // The first test that matches gives the reason, and an empty `reason` means the record is
    // good. Records of parameters or names are kept out of the chunk test because they carry no
    // chunk.
    if (pending.iParameters && terrain.iVersion < kParameterVersions[pending.iParameters - 1])
        std::snprintf(reason, sizeof(reason), "streams before version %u hold no parameter %u", kParameterVersions[pending.iParameters - 1],
                      pending.iParameters);
    else if (pending.bName && terrain.iVersion < kNameVersion)
        std::snprintf(reason, sizeof(reason), "streams before version %u hold no layer name", kNameVersion);
    else if (!pending.iParameters && !pending.bName && pending.iChunk >= chunks)
        std::snprintf(reason, sizeof(reason), "the terrain has %u chunk(s), 0 to %u", chunks, chunks - 1);
    else if (pending.fReach > float(terrain.iChunkSize) / 2.0f)
        // The engine shows an instance with its chunk: one outside would come and go with another place.
        std::snprintf(reason, sizeof(reason), "the instance lies outside its chunk, which reaches %g from its centre", double(terrain.iChunkSize) / 2.0);
    if (*reason)
        std::fprintf(stderr, "qelterrain: bad option '%s %s': %s\n", pending.sOption.c_str(), pending.sValue.c_str(), reason);
    return !*reason;
}

// The height of the ground at (x, z) from the centre of `chunk`.
float TerrainVegetationOptions::GroundAt(const TerrainDescription& terrain, uint32 chunk, float x, float z)
{
    // Chunks are numbered row by row along x. In a grid 4 wide with chunks of 32, chunk 5 is
    // column 1, row 1, and its centre lies 1.5 × 32 = 48 units from the origin on both axes.
    const float size = float(terrain.iChunkSize);
    const float centreX = terrain.vOrigin.x + size * (float(chunk % terrain.iChunksX) + 0.5f);
    const float centreZ = terrain.vOrigin.z + size * (float(chunk / terrain.iChunksX) + 0.5f);
    // The height function's result is added to the origin's height; without a function the ground
    // is flat at that height.
    return terrain.vOrigin.y + (terrain.fnHeight ? terrain.fnHeight(centreX + x, centreZ + z) : 0.0f);
}

bool TerrainVegetationOptions::Save(TerrainDescription& terrain) const
{
    for (const Pending& pending : aPending)
    {
        // Has to come before GroundAt, which divides by iChunksX: in a grid without columns there
        // are no chunks, so a planted or scattered record fails here first.
        if (!Check(pending, terrain))
            return false;
        if (pending.iStanding != kNotStanding)
        {
            EngineCore::Vector3& position = terrain.aInstances[pending.iStanding].vPosition;
            position.y = GroundAt(terrain, pending.iChunk, position.x, position.z);
        }
        if (!pending.iCount)
            continue;
        // The same seed scatters the same instances on every machine: the generator's numbers are fixed,
        // and only they are used.
        std::mt19937 random(pending.iSeed);
        // The top 24 of the generator's 32 bits are as many as a float holds exactly, so the
        // result runs from 0 to just below 1 and never rounds up to 1.
        const auto next = [&random] { return float(random() >> 8) / float(1u << 24); };
        const float size = float(terrain.iChunkSize);
        for (uint32 i = 0; i < pending.iCount; ++i)
        {
            TerrainDescription::Instance instance;
            instance.iChunk = pending.iChunk;
            instance.iLayer = pending.iLayer;
            // Each instance takes four numbers in a fixed order: x, z, turn, scale. Changing the
            // order or adding a draw changes what existing seeds produce. Two declarators run left
            // to right, whereas two draws among one call's arguments would have no fixed order.
            const float x = (next() - 0.5f) * size, z = (next() - 0.5f) * size;
            instance.vPosition = EngineCore::Vector3(x, GroundAt(terrain, pending.iChunk, x, z), z);
            SetYaw(instance, next() * 360.0f);
            // The scale slides from the least to the most with the draw: for 0.5 to 1, a draw of
            // 0.5 gives 0.75, stored as 191 in the low byte of a white colour.
            instance.iColor = ColorWithScale(0xFFFFFF, pending.fLeastScale + (pending.fMostScale - pending.fLeastScale) * next());
            terrain.aInstances.push_back(instance);
        }
    }
    return true;
}
}
