// qelscene: writes scene files (".scn") from command-line options or files of them: the environment,
// the objects with their attributes, models and AI models, the active camera, the tags, the music list,
// the ocean, a sector tree, and the raw content of the sound, terrain, sectors and navigation sections.

#include "EngineCore/HighLevel/Navigation/SceneNavigationManager.h"
#include "EngineCore/HighLevel/Scene/SceneEnvironment.h"
#include "EngineCore/HighLevel/Scene/SceneFile.h"
#include "EngineCore/HighLevel/Scene/SceneSectorManager.h"
#include "EngineCore/HighLevel/Scene/SceneSoundManager.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "Tools/Common/GivenOnce.h"
#include "Tools/Common/NeededVersion.h"
#include "Tools/Common/ToolArguments.h"
#include "Tools/Object/ObjectAnimationOptions.h"
#include "Tools/Object/ObjectBodyOptions.h"
#include "Tools/Object/ObjectPlacementOptions.h"
#include "Tools/Object/ObjectRecordBuilder.h"
#include "Tools/Object/ObjectRecordOptions.h"
#include "Tools/Scene/SceneFileWriter.h"
#include "Tools/Scene/SceneTextureOptions.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <unordered_set>
#include <vector>

namespace
{
using namespace Quorin;
using namespace Quorin::EngineCore;
using Quorin::Tools::ObjectRecordBuilder;
using Quorin::Tools::ObjectRecordOptions;
using Quorin::Tools::SceneDescription;
using Quorin::Tools::SceneFileWriter;
using Quorin::Tools::SceneTextureOptions;
using Quorin::Tools::ToolArguments;

// Usage returns this, so a run that ends in the help text hands its caller 2.
constexpr int kExitUsage = 2;
// For a float, min() is the smallest positive normal number, about 1.18e-38, and not the most
// negative one. As a lower bound it stands for "above 0": zero and negative sizes are refused.
constexpr float kSmallestPositive = std::numeric_limits<float>::min();
constexpr float kLargest = std::numeric_limits<float>::max();

// One row of a name table: the text typed on the command line and the enumerator it selects.
// SplitNamed takes such tables by reference to array, which lets the compiler deduce their length.
template <typename Value>
struct Named
{
    const char* pName;
    Value eValue;
};

// Each entry of the engine's setting lists becomes one table row, and the dots swallow the entry's
// further columns. FogDensity, for example, turns into {"FogDensity",
// SceneEnvironment::kFogDensity}. A setting added to a list thus reaches the option parser and the
// usage text with no edit here.
#define QUORIN_QELSCENE_NAME(Name, ...) {#Name, SceneEnvironment::k##Name},
constexpr Named<SceneEnvironment::FloatValue> kFloatNames[] = {QUORIN_SCENE_FLOAT_VALUES(QUORIN_QELSCENE_NAME)};
constexpr Named<SceneEnvironment::ColorValue> kColorNames[] = {QUORIN_SCENE_COLOR_VALUES(QUORIN_QELSCENE_NAME)};
constexpr Named<SceneEnvironment::ByteValue> kByteNames[] = {QUORIN_SCENE_BYTE_VALUES(QUORIN_QELSCENE_NAME)};
#undef QUORIN_QELSCENE_NAME



// "NAME=VALUE" where NAME is one of `names`.
template <typename Value, size_t N>
bool SplitNamed(const std::string& text, const Named<Value> (&names)[N], Value& value, std::string& rest)
{
    // The name is compared exactly, case included. `value` is written on a match alone, so callers
    // must not use it after a false return.
    std::string name, words;
    if (!ToolArguments::Split(text, '=', name, rest))
        return false;
    for (const Named<Value>& named : names)
    {
        if (name == named.pName)
        {
            value = named.eValue;
            return true;
        }
        // Names passed over are gathered on the way. When the loop ends without a match, `words`
        // holds the whole table for the message.
        words += (words.empty() ? "" : ", ") + std::string(named.pName);
    }
    return ToolArguments::Refuse("'%s' is none of: %s", name.c_str(), words.c_str());
}

// "NAME=VALUE" for a setting the scene file stores, from version `first` on.
template <typename Value, size_t N>
bool SplitStored(const std::string& text, const Named<Value> (&names)[N], Value& value, std::string& rest, uint8& first)
{
    if (!SplitNamed(text, names, value, rest))
        return false;
    // A first version of 0 marks a setting that the file format has no place for. It is refused
    // here, since a value the file cannot carry would be lost without a word.
    first = SceneFile::GetFirstVersion(value);
    // The enumerator serves as the index into the table, here and in ApplyEnvironment. The rows
    // must therefore stay in the order of the enum, starting at 0.
    return first || ToolArguments::Refuse("the scene file does not store %s", names[value].pName);
}

// A float setting within its range, and none that the engine would keep as another number (a sample
// count it snaps).
bool ParseSetting(const std::string& text, SceneEnvironment::FloatValue setting, float& number)
{
    const SceneEnvironment::FloatRule& rule = SceneEnvironment::GetFloatRule(setting);
    // Either clamp flag makes the rule's limits count. Without one of them fMin and fMax are
    // ignored, and the number is parsed with no range.
    const bool ranged = rule.iRules & (kSceneValueClampOnSet | kSceneValueClampOnRead);
    if (!(ranged ? ToolArguments::ParseNumber(text, number, rule.fMin, rule.fMax) : ToolArguments::ParseNumber(text, number)))
        return false;
    // The number is tried on a scratch environment and read back, so a refused one never touches
    // the scene. A sample count of 10, for example, is not among 8, 16, 24 and 32: it comes back
    // as another number and is refused, where the engine would have changed it silently.
    SceneEnvironment kept;
    kept.SetValue(setting, number);
    return kept.GetValue(setting) == number || ToolArguments::Refuse("'%s' would be kept as %g", text.c_str(), double(kept.GetValue(setting)));
}

// The largest byte the renderer reads as meant: the fog's three switches, shadows on at 1 alone.
uint8 GetLargestByte(SceneEnvironment::ByteValue setting)
{
    // This limit is used twice: ApplyEnvironment parses a byte against it and PrintSettings prints
    // it as the end of the range, so the help and the check agree.
    switch (setting)
    {
    // Three switches of one bit each: 1 + 2 + 4 = 7 is all of them on.
    case SceneEnvironment::kFogFlags: return 7;
    case SceneEnvironment::kShadowSwitch: return 1;
    default: return 255;
    }
}

// The settings the scene file stores, as "Name vFIRST[ LEAST..MOST]", a few a line.
void PrintSettings()
{
    std::string line;
    // Entries gather in `line`, which is printed behind 26 blanks once the next entry would not
    // fit. The blank put before an entry is not counted: with 80 characters held, an entry of 6 is
    // still added and makes 87, while one of 7 prints the line first and starts a new one.
    const auto add = [&line](std::string entry)
    {
        // The comma joins the print and the clear into one statement, so both depend on the
        // condition. Splitting them without braces would clear the line on each call.
        if (line.size() + entry.size() > 86)
            std::fprintf(stderr, "%26s%s\n", "", line.c_str()), line.clear();
        line += " " + entry;
    };
    for (const Named<SceneEnvironment::FloatValue>& named : kFloatNames)
    {
        const SceneEnvironment::FloatRule& rule = SceneEnvironment::GetFloatRule(named.eValue);
        char range[64] = "";
        if (rule.iRules & (kSceneValueClampOnSet | kSceneValueClampOnRead))
            std::snprintf(range, sizeof(range), " %g..%g", double(rule.fMin), double(rule.fMax));
        // Settings the file does not store are left out, the same ones SplitStored refuses. The
        // parentheses build a std::string first, as two plain character pointers cannot be added.
        if (const uint8 first = SceneFile::GetFirstVersion(named.eValue))
            add(named.pName + (" v" + std::to_string(first)) + range);
    }
    for (const Named<SceneEnvironment::ColorValue>& named : kColorNames)
        add(named.pName + (" v" + std::to_string(SceneFile::GetFirstVersion(named.eValue))));
    for (const Named<SceneEnvironment::ByteValue>& named : kByteNames)
        if (const uint8 first = SceneFile::GetFirstVersion(named.eValue))
            add(named.pName + (" v" + std::to_string(first)) + " 0.." + std::to_string(GetLargestByte(named.eValue)));
    // The last line has no following entry to push it out, so it is printed here.
    std::fprintf(stderr, "%26s%s\n", "", line.c_str());
}

// What adds one more each time to the scene (its objects' own are the object options'); a scene holds one
// of each other option.
constexpr const char* kRepeating[] = {"--value",       "--color",       "--byte",        "--texture",          "--texture-uv",
                                      "--resource-list", "--music",     "--object",      "--object-tag",       "--raw-section",
                                      "--raw-section-file", "--lightmap", "--lightmap-same", "--lightmap-ref"};

// Prints the whole help to stderr and returns the exit code for the caller to pass on.
int Usage()
{
    // This literal is itself the format string, as are the other two printed without arguments
    // below. A percent sign added to their text must be doubled.
    std::fprintf(stderr, "usage: qelscene <file.scn> [option]... [@file]...\n"
                         "  A game finds a scene as Scenes/NAME.scn.\n"
                         "  --version N              scene file version, 1 to 43 (default 43), one that holds all the options give\n"
                         "  --tag TAG                RwX (default), RwI or RwP\n"
                         "  --value NAME=NUMBER      an environment setting, e.g. FogDensity=0.02\n"
                         "  --color NAME=RRGGBBAA    an environment colour, e.g. FogColor=808080FF\n"
                         "  --byte NAME=N            an environment byte, e.g. ShadowSwitch=1\n"
                         "                           (the settings below: each from the scene version that stores it,\n"
                         "                           within the range the engine keeps; a sample count 8, 16, 24 or 32):\n");
    // The list of settings has to come between the two literals, because the text above announces
    // it as "the settings below".
    PrintSettings();
    std::fprintf(stderr,
                         "  --resource-list KIND:NAME  an entry of the scene's resource list (repeatable; KIND 1 to 24 but 7), which\n"
                         "                           a script's preloading of the scene reads (application.startCurrentUserScenePreloading,\n"
                         "                           user.startScenePreloading): one step an entry\n"
                         "  --music NAME             the next music of the scene's music list (repeatable; a script's\n"
                         "                           music.play takes the first as index 0); a music file, qeltone writes one\n"
                         "  --object ID              starts a top-level object; it becomes current (each ID once in the scene,\n"
                         "                           1 to 2147483647, children's too)\n"
                         "  --object-tag NAME        tags the current object\n"
                         "  --active-camera ID       the scene's active camera, a camera object of the scene\n"
                         "  --ocean N:UNIT:TILING    an ocean of N x N vertices, N a power of two, UNIT and TILING above 0\n"
                         "                           (version 31 on)\n"
                         "  --ocean-foam NAME        the ocean's foam map\n"
                         "  --raw-section NAME=HEX   the content of the sound, terrain, sectors or navigation section as\n"
                         "                           hexadecimal bytes, e.g. sound=01000000 00; repeated, the bytes add up (from\n"
                         "                           the version that holds the section; sound not with --music, sectors not\n"
                         "                           with --sector-tree)\n"
                         "  --raw-section-file NAME=PATH  the same, the bytes of a file (as qelterrain --stream 1 or qelnav\n"
                         "                           write them), which the engine's reader of that section must read whole\n"
                         "                           (a sound file starts with its format byte 1; sectors are read at the\n"
                         "                           scene's final version)\n"
                         "  --sector-tree MIN:MAX:LEVELS  a sector tree: the root box from MIN to MAX (x,y,z each), each leaf\n"
                         "                           halved on its longest axis LEVELS times; a tree of 8 sectors or more gives each\n"
                         "                           sector the set of the sectors whose boxes touch its own\n"
                         "  --lightmap ID:TYPE:WxH:HEX  a lightmap of object ID (one given a mesh by --shape; one lightmap\n"
                         "                           an object): pixel type (0 RGB, 1 R5G6B5, 2 luminance), sides, and its\n"
                         "                           pixels: the hexadecimal bytes repeated to fill them (none: pixel size 0)\n"
                         "  --lightmap-same ID:OTHER object ID uses the lightmap of an earlier entry, that of object OTHER\n"
                         "  --lightmap-ref ID:KEY    object ID uses the lightmap of an earlier entry whose content key (CRC-32)\n"
                         "                           is KEY\n"
                         "  --lightmaps-version N    the lightmaps section's format: 1 raw pixels, 2 (default) compressed\n");
    // The shared option groups bring their own help. They are passed as arguments to a fixed
    // format, so percent signs inside them print as they are.
    std::fprintf(stderr, "%s%s%s%s%s%s", SceneTextureOptions::GetUsage(), ObjectRecordBuilder::GetUsage(), ObjectRecordOptions::GetUsage(),
                 Quorin::Tools::ObjectBodyOptions::GetUsage(), Quorin::Tools::ObjectPlacementOptions::GetUsage(),
                 Quorin::Tools::ObjectAnimationOptions::GetUsage());
    std::fprintf(stderr, "An argument @file reads further options from the file, an option and its value a line; '#' starts a comment.\n");
    std::fputs(Quorin::Tools::GivenOnce::DescribeRepeating(kRepeating, Tools::ObjectRecordDescription::GetRepeatingOptions()).c_str(), stderr);
    std::fputs("  (--value, --color, --byte, --texture and --texture-uv once a name; --body-setting and --animation-setting\n"
               "  once a key; an object's other options once an object; --child, --up and --record-version as often as needed)\n",
               stderr);
    return kExitUsage;
}

// Pairs of hexadecimal digits; blanks between bytes are allowed.
bool ParseHexBytes(const std::string& text, Array<uint8>& bytes)
{
    // The index moves by one over a blank and by two over a pair, hence no step in the loop
    // header. "01000000 00" gives five bytes, and an empty text gives none and succeeds. A blank
    // inside a pair, as in "0 1", is refused. Bytes are appended to what the array holds already,
    // which is how repeated options add up.
    for (size_t i = 0; i < text.size();)
    {
        if (text[i] == ' ')
        {
            ++i;
            continue;
        }
        if (i + 1 >= text.size() || !std::isxdigit(uint8(text[i])) || !std::isxdigit(uint8(text[i + 1])))
            return ToolArguments::Refuse("'%s' is not pairs of hexadecimal digits", text.c_str());
        // Letters count from 10 in either case: "3F" gives 3 and 15, so 3 << 4 | 15 = 63. The
        // casts to uint8 are needed because the character functions are undefined for a negative
        // char.
        const auto nibble = [](char digit) { return std::isdigit(uint8(digit)) ? digit - '0' : std::tolower(uint8(digit)) - 'a' + 10; };
        if (bytes.Add(uint8(nibble(text[i]) << 4 | nibble(text[i + 1]))) == kNotFound)
            return false;
        i += 2;
    }
    return true;
}

// A section file of the kind named, read by the engine's own reader of that kind, which must take it to its
// end and no further: a file of another kind (a navigation section named as the terrain's) would be read
// as that kind's garbage. A sound section also starts with its format byte, which only the engine's writer
// puts there. The sectors' layout follows the scene's version: they are read once it is final (Check).
bool CheckSectionFile(const std::string& name, const std::string& path, const Array<uint8>& content, uint32 from)
{
    if (name == "sectors")
        return true;
    File in;
    in.OpenInMemory(true);
    // The file's bytes start at `from` in the section's content and run to its end. The in-memory
    // copy holds just these, so the reader's cursor can be compared with `size` directly.
    const uint32 size = content.GetCount() - from;
    in.AddData(size, content.GetData() + from);
    bool read = false;
    const char* kind = "";
    if (name == "terrain")
    {
        Terrain terrain;
        // `size` is tested first, as content[from] does not exist for an empty file. The leading
        // byte must be a known terrain version before the loader is let at the rest.
        read = size && content[from] >= 1 && content[from] <= Terrain::kVersion && terrain.Load(in, size);
        kind = "as qelterrain --stream 1 writes one";
    }
    else if (name == "sound")
    {
        // Without a running engine the names are read and no music is loaded.
        SceneSoundManager sound(nullptr);
        // The least a sound section can hold is its format byte and a 32-bit count, five bytes in
        // all. Anything shorter is turned down before its first byte is looked at.
        read = size >= sizeof(uint8) + sizeof(uint32) && content[from] == SceneSoundManager::kSectionFormat && sound.Load(in, size);
        kind = "its format byte 1, the music count and that many names";
    }
    else
    {
        SceneNavigationManager navigation;
        read = size && navigation.Load(in);
        kind = "as qelnav writes one";
    }
    // A successful load is not enough. The reader must not have run past the end, and its cursor
    // must stand exactly at the last byte, so a file with bytes left over is refused too.
    return (read && !in.HasReadPastEnd() && in.GetCursor() == size) ||
           ToolArguments::Refuse("'%s' is no %s section (%s): the engine's reader of that kind does not read it whole", path.c_str(), name.c_str(), kind);
}

// "A:B" as two numbers.
bool ParseNumberPair(const std::string& text, uint32& first, uint32& second)
{
    std::string left, right;
    return ToolArguments::Split(text, ':', left, right) && ToolArguments::ParseNumber(left, first) && ToolArguments::ParseNumber(right, second);
}

// "ID:TYPE:WxH:HEX", the pixels the bytes repeated.
bool ParseLightmap(const std::string& text, Tools::SceneLightmapsDescription::Entry& entry)
{
    std::string id, type, sides, hex, width, height, rest;
    Array<uint8> bytes;
    // The text is taken apart from the left. "5:2:4x2:FF00" gives object 5, type 2, sides 4 and 2,
    // and the bytes FF 00. The || chain stops at the first part that fails, so later parts are
    // never parsed from an unset string.
    if (!ToolArguments::Split(text, ':', id, rest) || !ToolArguments::Split(rest, ':', type, rest) || !ToolArguments::Split(rest, ':', sides, hex) ||
        !ToolArguments::Split(sides, 'x', width, height) || !ToolArguments::ParseNumber(id, entry.iObjectID) ||
        !ToolArguments::ParseNumber(type, entry.iType) || !ToolArguments::ParseNumber(width, entry.iWidth) ||
        !ToolArguments::ParseNumber(height, entry.iHeight) || !ParseHexBytes(hex, bytes))
        return false;
    // A size of 0 bytes per pixel means the type has no pixel layout. This must be known before
    // the size below is computed from it.
    if (!SceneLightmapManager::GetBytesPerPixel(entry.iType))
        return ToolArguments::Refuse("pixel type %u is none of 0 RGB, 1 R5G6B5, 2 luminance", entry.iType);
    // Widening the first factor makes the whole product 64 bits wide, so large sides cannot wrap
    // around to a small size.
    const uint64 size = uint64(entry.iWidth) * entry.iHeight * SceneLightmapManager::GetBytesPerPixel(entry.iType);
    // Sides with a 0 make no room for the bytes given, which is refused. The reverse, sides
    // without bytes, is allowed and leaves the entry without pixels.
    if (bytes.GetCount() && !size)
        return ToolArguments::Refuse("a lightmap of %ux%u has no pixels for the bytes given", entry.iWidth, entry.iHeight);
    // The given bytes are laid down again and again until the size is reached, and the last round
    // may be cut short. A 2x1 map of two bytes per pixel needs 4 bytes, so AB CD becomes AB CD AB
    // CD. The count is tested first because the remainder by 0 is undefined.
    for (uint64 i = 0; bytes.GetCount() && i < size; ++i)
        if (entry.aPixels.Add(bytes[uint32(i % bytes.GetCount())]) == kNotFound)
            return false;
    return true;
}

// Collects the scene option by option and checks it as a whole before the save. Apply refuses what
// is wrong on its own, while rules that depend on other options (IDs, the camera, lightmaps, the
// version) wait for Check, since options may come in many orders. After --sector-tree, oScene
// points to oSectors in the same object, so a Builder must not be copied or moved once it is
// filled.
struct Builder
{
    SceneDescription oScene;
    ObjectRecordBuilder oRecords;
    // Holds the tree built by --sector-tree. The scene refers to it by pointer, so it has to live
    // until the file is written.
    SceneSectorManager oSectors;
    // The sectors files given, where each starts in the section's content and its size: read once the
    // scene's version is final.
    struct SectorFile
    {
        std::string sPath;
        uint32 iFrom, iSize;
    };
    // Places are kept as offsets and not as pointers, since the content array may move its bytes
    // when it grows.
    std::vector<SectorFile> aSectorFiles;
    // The sections given whole by a file.
    std::unordered_set<std::string> aFileSections;

    // Where the content of the section named goes (sound, terrain, sectors or navigation), and the
    // version that first holds the section.
    Array<uint8>* RawContent(const std::string& name, uint8& first)
    {
        // The table ties each section's name to its array in the scene and its first version. The
        // pointer returned is the scene's own array, so whatever the caller appends is already
        // part of the scene. For an unknown name the result is null and `first` keeps its value.
        const struct
        {
            const char* pName;
            Array<uint8>* pContent;
            uint8 iFirst;
        } sections[] = {{"sound", &oScene.aRawContent[SceneDescription::kRawSound], SceneFile::kVersionSound},
                        {"terrain", &oScene.aRawContent[SceneDescription::kRawTerrain], SceneFile::kVersionTerrain},
                        {"sectors", &oScene.aSectorsContent, SceneFile::kVersionSectors},
                        {"navigation", &oScene.aNavigationContent, SceneFile::kVersionNavigation}};
        for (const auto& section : sections)
            if (name == section.pName)
                return first = section.iFirst, section.pContent;
        return nullptr;
    }

    // Builds the tree from "MIN:MAX:LEVELS", where 0 levels leave just the root. Each level
    // doubles the leaves, so 3 levels make 8 of them.
    bool ApplySectorTree(const std::string& value)
    {
        std::string min, rest, max, levels;
        Box root;
        uint32 count = 0;
        if (!ToolArguments::Split(value, ':', min, rest) || !ToolArguments::Split(rest, ':', max, levels) ||
            !ObjectRecordOptions::ParseCorners(min, max, root.oMin, root.oMax) ||
            !ToolArguments::ParseNumber(levels, count, uint32(0), uint32(SceneSectorManager::kDeepestBuild)))
            return false;
        if (!oSectors.CreateRoot(root))
            return ToolArguments::Refuse("the root box from %s to %s is not one the engine takes", min.c_str(), max.c_str());
        // The number of sectors is read once at the start of a level and the index runs down from
        // there. Halves appended during a level are thus not visited until the next one, and each
        // leaf is cut once a level. Reading the count anew in the loop would break that.
        for (uint32 level = 0; level < count; ++level)
            for (uint32 i = oSectors.GetSectorCount(); i-- > 0;)
                if (oSectors.GetSector(i).IsLeaf() && !HalveSector(i))
                    return ToolArguments::Refuse("sector %u cannot be halved", i);
        // The visibility sets come after the last split, because each one is sized by the final
        // number of sectors.
        for (uint32 i = 0; i < oSectors.GetSectorCount(); ++i)
        {
            SceneSectorPVS& pvs = oSectors.GetSector(i).oPVS;
            // Allocate declines for a tree too small to have sets, and the sector then goes
            // without one. Otherwise each pair of boxes is compared, the sector's own included, so
            // a sector sees itself.
            if (pvs.Allocate(oSectors.GetSectorCount()))
                for (uint32 j = 0; j < oSectors.GetSectorCount(); ++j)
                    pvs.SetVisible(j, oSectors.GetSector(i).oBox.Overlaps(oSectors.GetSector(j).oBox));
        }
        // The pointer is set last, so it stays null unless the tree was built in full. Check takes
        // a set pointer to mean that --sector-tree was given.
        oScene.pSectors = &oSectors;
        return true;
    }

    // Cuts a leaf through the middle of its longest side. The axis is numbered from 1: x, y, z. A
    // negative result of SplitSector means the sector was not split.
    bool HalveSector(uint32 index)
    {
        // The box is copied, so the numbers below do not depend on the sector's place in storage
        // while it is being split.
        const Box box = oSectors.GetSector(index).oBox;
        const Vector3 extents = box.oMax - box.oMin;
        // The comparisons are strict, so a tie goes to the later axis. Sides of 100, 50 and 40 are
        // cut on x, but 100, 50 and 100 on z, and a cube on z as well.
        const uint8 axis = extents.x > extents.y && extents.x > extents.z ? 1 : (extents.y > extents.z ? 2 : 3);
        const Vector3 middle = (box.oMin + box.oMax) * 0.5f;
        return oSectors.SplitSector(index, axis, axis == 1 ? middle.x : (axis == 2 ? middle.y : middle.z)) >= 0;
    }

    // Each setting from the version that first stores it, and only what the engine keeps as given.
    bool ApplyEnvironment(const std::string& option, const std::string& value)
    {
        std::string rest;
        uint8 first = 0;
        if (option == "--value")
        {
            // The start value is the count, one past the last row. It may index the table only
            // after SplitStored has replaced it, which the && order below ensures.
            SceneEnvironment::FloatValue setting = SceneEnvironment::kFloatValueCount;
            float number = 0.0f;
            // The order matters: the name is found, then claimed as given once, then the number is
            // parsed, and only then is the scene changed. The comma drops the setter's result and
            // returns that of Need. "FogDensity=0.02" leaves "0.02" in `rest` for ParseSetting.
            return SplitStored(value, kFloatNames, setting, rest, first) && oGiven.Take(kFloatNames[setting].pName, value) &&
                   ParseSetting(rest, setting, number) &&
                   (oScene.oEnvironment.SetValue(setting, number), Need(first, option + " " + kFloatNames[setting].pName));
        }
        if (option == "--color")
        {
            SceneEnvironment::ColorValue setting = SceneEnvironment::kColorValueCount;
            uint32 color = 0;
            return SplitStored(value, kColorNames, setting, rest, first) && oGiven.Take(kColorNames[setting].pName, value) &&
                   ToolArguments::ParseColor(rest, color) &&
                   (oScene.oEnvironment.SetColor(setting, color), Need(first, option + " " + kColorNames[setting].pName));
        }
        SceneEnvironment::ByteValue setting = SceneEnvironment::kByteValueCount;
        uint8 byte = 0;
        // The option is tested here as the last of the three, so any other name yields false and
        // sets nothing.
        return option == "--byte" && SplitStored(value, kByteNames, setting, rest, first) && oGiven.Take(kByteNames[setting].pName, value) &&
               ToolArguments::ParseNumber(rest, byte, uint8(0), GetLargestByte(setting)) &&
               (oScene.oEnvironment.SetByte(setting, byte), Need(first, option + " " + kByteNames[setting].pName));
    }

    // Gathers the scene version that each option asks for, together with the option's name. It is
    // compared with the chosen version in Check and not before, so --version may stand anywhere
    // among the options.
    Tools::NeededVersion oNeeded;
    // The scene's settings and the options it holds one of.
    Tools::GivenOnce oGiven;

    bool Need(uint8 version, const std::string& option) { return oNeeded.Need(version, option); }

    // Takes one option with its value and returns false if it is refused. Options of the scene are
    // matched first, and what is left goes to the current object's record. An option that writes
    // to a versioned section must also report its version through Need, or Check could pass a
    // version that cannot hold it.
    bool Apply(const std::string& option, const std::string& value)
    {
        uint32 number = 0;
        // These options set a single value, so a second one would overwrite the first. They are
        // claimed before their value is parsed.
        static constexpr const char* kOnce[] = {"--version", "--tag", "--active-camera", "--ocean", "--ocean-foam", "--lightmaps-version", "--sector-tree"};
        if (std::find(std::begin(kOnce), std::end(kOnce), option) != std::end(kOnce) && !oGiven.Take(option, value))
            return false;
        // A texture or its placement by its name.
        if ((option == "--texture" || option == "--texture-uv") && !oGiven.Take(option + " " + value.substr(0, value.find('=')), value))
            return false;
        if (option == "--version")
            return ToolArguments::ParseNumber(value, oScene.iVersion, uint8(1), SceneFile::kVersion);
        if (option == "--tag")
            return ToolArguments::ParseFileTag(value, oScene.sTag);
        if (option == "--object")
        {
            if (!ToolArguments::ParseNumber(value, number))
                return false;
            // The empty record is added first and then handed over from its place in the array, so
            // what later options set through oRecords.Current() lands in the scene itself.
            oScene.aObjects.Add(Tools::ObjectRecordDescription());
            oRecords.Start(oScene.aObjects[oScene.aObjects.GetCount() - 1]);
            // The ID is stored as given. Its range and uniqueness are tested in CollectIDs, which
            // sees the children's IDs as well.
            oRecords.Current().iID = number;
            return true;
        }
        if (option == "--object-tag")
            return ApplyTag(value);
        // Whether the ID belongs to a camera is left to Check, as the object may be given after
        // this option.
        if (option == "--active-camera")
            return ToolArguments::ParseNumber(value, oScene.iActiveCameraID) && Need(SceneFile::kVersionCamera, option);
        if (option == "--resource-list")
        {
            std::string kind, name;
            ResourceRef ref;
            return ToolArguments::Split(value, ':', kind, name) && ToolArguments::ParseResourceKind(kind, ref.iType) &&
                   ToolArguments::ParseName(name, ref.sName) && oScene.aResources.Add(ref) != kNotFound && Need(SceneFile::kVersionResourceList, option);
        }
        if (option == "--ocean")
            return ApplyOcean(value) && Need(SceneFile::kVersionOcean, option);
        if (option == "--music")
        {
            String name;
            return ToolArguments::ParseName(value, name) && oScene.aMusics.Add(name) != kNotFound && Need(SceneFile::kVersionSound, option);
        }
        if (option == "--ocean-foam")
            return ToolArguments::ParseName(value, oScene.sOceanFoamMap) && Need(SceneFile::kVersionOcean, option);
        if (option == "--raw-section" || option == "--raw-section-file")
        {
            std::string name, text;
            if (!ToolArguments::Split(value, '=', name, text))
                return false;
            uint8 first = 0;
            Array<uint8>* content = RawContent(name, first);
            if (!content)
                return ToolArguments::Refuse("'%s' is none of: sound, terrain, sectors, navigation", name.c_str());
            // The content's length before this option: 0 for the first, more when hexadecimal
            // pieces add up.
            const uint32 from = content->GetCount();
            // A file is the whole section: bytes before it or after it would be read in its place or never.
            if (option == "--raw-section-file" && from)
                return ToolArguments::Refuse("the %s section has content already (an earlier --raw-section or --raw-section-file): a file "
                                             "gives the whole section", name.c_str());
            // The test above stops a file that follows other bytes. This one stops hexadecimal
            // bytes that follow a file, and also covers a file that left the section empty.
            if (aFileSections.contains(name))
                return ToolArguments::Refuse("the %s section is a whole file already (--raw-section-file): the engine would read no byte "
                                             "after it", name.c_str());
            // Both ways append straight to the scene's content. A file is then checked from `from`
            // on, while hexadecimal bytes are taken as they are, since a section may be spelled
            // out over several options and is not complete after one of them.
            const bool read = option == "--raw-section" ? ParseHexBytes(text, *content)
                                                        : (ToolArguments::ReadFileBytes("qelscene", text, *content) ||
                                                           ToolArguments::Refuse("cannot read '%s'", text.c_str())) &&
                                                              CheckSectionFile(name, text, *content, from);
            if (read && option == "--raw-section-file")
                aFileSections.insert(name);
            // The layout of sectors depends on the scene's version, which may still change, so the
            // file is only noted here for CheckSectorFiles.
            if (read && option == "--raw-section-file" && name == "sectors")
                aSectorFiles.push_back({text, from, content->GetCount() - from});
            return read && Need(first, option + " " + name);
        }
        if (option == "--sector-tree")
            return ApplySectorTree(value) && Need(SceneFile::kVersionSectors, option);
        if (option == "--value" || option == "--color" || option == "--byte")
            return ApplyEnvironment(option, value);
        if (option == "--texture" || option == "--texture-uv")
            return SceneTextureOptions::Apply(option, value, oScene.oEnvironment) && Need(SceneTextureOptions::GetFirstVersion(option, value), option);
        // The prefix catches every option that begins this way, and ApplyLightmaps refuses those
        // it does not know. An object option with such a name would never reach the records below.
        if (option.starts_with("--lightmap"))
            return ApplyLightmaps(option, value) && Need(SceneFile::kVersionLightmaps, option);
        // Whatever is no scene option is left to the record builder, which decides whether it
        // exists.
        return oRecords.Apply(option, value);
    }

    // "N:UNIT:TILING": the grid's side a power of two, as the ocean's mesh halves it.
    bool ApplyOcean(const std::string& value)
    {
        std::string grid, rest, unit, tiling;
        SceneOceanManager::Settings& ocean = oScene.oOcean;
        if (!ToolArguments::Split(value, ':', grid, rest) || !ToolArguments::Split(rest, ':', unit, tiling) ||
            !ToolArguments::ParseNumber(grid, ocean.iGridSize) || !ToolArguments::ParseNumber(unit, ocean.fUnitSize, kSmallestPositive, kLargest) ||
            !ToolArguments::ParseNumber(tiling, ocean.fWavesTiling, kSmallestPositive, kLargest))
            return false;
        // A power of two has a single bit set, so it shares none with the number below it: 64 & 63
        // is 0, while 48 & 47 is 32 and is refused. 0 and 1 would pass that test, hence the
        // separate lower limit.
        if (ocean.iGridSize < 2 || (ocean.iGridSize & (ocean.iGridSize - 1)))
            return ToolArguments::Refuse("the grid's side %u is not a power of two from 2", ocean.iGridSize);
        // An assignment on purpose: it marks the ocean as present and returns true. The flag is
        // what Check looks for when a foam map is given.
        return oScene.bOcean = true;
    }

    // A tag names one object.
    bool ApplyTag(const std::string& value)
    {
        // The tag is stored with the ID of the object current now, so there has to be one.
        if (!oRecords.HasCurrent())
            return ToolArguments::Refuse("no object is current: give --object first");
        if (value.empty())
            return ToolArguments::Refuse("a tag is not empty");
        // Uniqueness is by tag across the scene and not by object. One object may carry several
        // tags, but the same tag twice is refused, even on the same object.
        for (const SceneDescription::Tag& tag : oScene.aTags)
            if (tag.sTag == value.c_str())
                return ToolArguments::Refuse("object %u has the tag '%s' already", tag.iObjectID, value.c_str());
        return oScene.aTags.Add({String(value.c_str()), oRecords.Current().iID}) != kNotFound && Need(SceneFile::kVersionTags, "--object-tag");
    }

    // Before the save: every record whole, IDs once each, the active camera a camera of the scene, and
    // a version that holds all that was given.
    bool Check()
    {
        std::unordered_set<uint32> ids, meshes;
        // With no active camera asked for, the condition is met from the start. Otherwise it stays
        // false until CollectIDs meets the camera.
        bool camera = oScene.iActiveCameraID == SceneFile::kNoCamera;
        for (Tools::ObjectRecordDescription& object : oScene.aObjects)
        {
            CollectMeshes(object, meshes);
            // CollectIDs shares its sets over all top-level objects, so an ID used under one
            // object and again under another is found.
            if (!ObjectRecordBuilder::Complete(object) || !CollectIDs(object, ids, camera))
                return false;
        }
        // The comma logs the message and makes the returned value false. The returns below work
        // the same way.
        if (!camera)
            return Log::ErrorF(LogCategory::kExport, "The active camera %u is no camera object of the scene", oScene.iActiveCameraID), false;
        // Raw content replaces what the other options give its section.
        if (oScene.aMusics.GetCount() && oScene.aRawContent[SceneDescription::kRawSound].GetCount())
            return Log::Error(LogCategory::kExport, "Options --music and --raw-section sound both give the sound section"), false;
        // Tested here and not when the option is read, so --ocean-foam may come before --ocean.
        if (!oScene.sOceanFoamMap.IsEmpty() && !oScene.bOcean)
            return Log::ErrorF(LogCategory::kExport, "Option '--ocean-foam %s' is given without --ocean: the foam map is the ocean's",
                               oScene.sOceanFoamMap.GetBuffer()),
                   false;
        if (oScene.pSectors && oScene.aSectorsContent.GetCount())
            return Log::Error(LogCategory::kExport, "Options --sector-tree and --raw-section sectors both give the sectors section"), false;
        // The engine skips a lightmap of an object that cannot carry one, and keeps an object's last.
        std::unordered_set<uint32> lit;
        for (const Tools::SceneLightmapsDescription::Entry& entry : oScene.oLightmaps.aEntries)
        {
            // `meshes` is complete only after the loop over the objects, which lets a lightmap be
            // given before its object.
            if (!meshes.contains(entry.iObjectID))
                return Log::ErrorF(LogCategory::kExport, "The lightmap of object %u goes to no object of the scene with a mesh (--shape)", entry.iObjectID),
                       false;
            if (!lit.insert(entry.iObjectID).second)
                return Log::ErrorF(LogCategory::kExport, "Object %u is given two lightmaps", entry.iObjectID), false;
        }
        // The version is settled first, because the sectors files are then read in the layout of
        // that version.
        return oNeeded.Check(oScene.iVersion, "scene") && CheckSectorFiles();
    }

    // Each sectors file read whole by the engine's reader at the scene's version, as the file would be.
    bool CheckSectorFiles() const
    {
        // The same demand as in CheckSectionFile: loaded, not past the end, and the cursor exactly
        // at the file's size. Each file gets a fresh manager, which is thrown away afterwards, so
        // this check changes nothing in the scene.
        for (const SectorFile& given : aSectorFiles)
        {
            File in;
            in.OpenInMemory(true);
            in.AddData(given.iSize, oScene.aSectorsContent.GetData() + given.iFrom);
            SceneSectorManager sectors;
            if (!sectors.Load(in, oScene.iVersion, given.iSize) || in.HasReadPastEnd() || in.GetCursor() != given.iSize)
                return Log::ErrorF(LogCategory::kExport, "Option '--raw-section-file sectors=%s': '%s' is no sectors section of a version %u scene "
                                   "(its settings and sector records, laid out as that version keeps them): the engine's reader of that kind "
                                   "does not read it whole", given.sPath.c_str(), given.sPath.c_str(), unsigned(oScene.iVersion)),
                       false;
        }
        return true;
    }

    // The objects given a mesh, before their records are completed (which gives a bare shape bit its
    // empty form).
    static void CollectMeshes(const Tools::ObjectRecordDescription& object, std::unordered_set<uint32>& ids)
    {
        // One section with the shape bit is enough, and the set absorbs repeats. The walk takes in
        // the children, as they may carry lightmaps too.
        for (const Tools::ObjectRecordDescription::Section& section : object.aAttributeSections)
            if (section.iBit == Object::kTypeShape)
                ids.insert(object.iID);
        for (const Tools::ObjectRecordDescription& child : object.aChildren)
            CollectMeshes(child, ids);
    }

    // Walks an object and its children, refuses IDs that are out of range or taken, and looks for
    // the active camera on the way.
    bool CollectIDs(const Tools::ObjectRecordDescription& object, std::unordered_set<uint32>& ids, bool& camera)
    {
        // The engine renumbers an object of ID 0 and takes one with the runtime bit for a runtime object.
        if (!object.iID || (object.iID & Object::kRuntimeIDFlag))
            return Log::ErrorF(LogCategory::kExport, "Object ID %u is not one a scene keeps (1 to %u)", object.iID, Object::kRuntimeIDFlag - 1), false;
        if (!ids.insert(object.iID).second)
            return Log::ErrorF(LogCategory::kExport, "Object ID %u is given twice", object.iID), false;
        // The flag is only ever raised, so an object visited later cannot undo a match. The ID
        // alone does not suffice: the object must have the camera bit, and it may be a child.
        camera |= object.iID == oScene.iActiveCameraID && (object.GetTypeBits() & Object::kTypeCamera);
        for (const Tools::ObjectRecordDescription& child : object.aChildren)
            if (!CollectIDs(child, ids, camera))
                return false;
        return true;
    }

    // Adds one entry to the lightmap list, or sets the section's format. An entry either defines a
    // map by its pixels or refers by key to a map defined earlier. Both kinds of reference option
    // end up as the same sort of entry, so order matters here: the defining --lightmap must come
    // first.
    bool ApplyLightmaps(const std::string& option, const std::string& value)
    {
        Tools::SceneLightmapsDescription& lightmaps = oScene.oLightmaps;
        Tools::SceneLightmapsDescription::Entry entry;
        uint32 other = 0;
        if (option == "--lightmaps-version")
            return ToolArguments::ParseNumber(value, lightmaps.iVersion, uint8(1), SceneLightmapManager::kSectionVersion);
        if (option == "--lightmap")
            return ParseLightmap(value, entry) && lightmaps.aEntries.Add(entry) != kNotFound;
        if (option != "--lightmap-same" && option != "--lightmap-ref")
            return false;
        if (!ParseNumberPair(value, entry.iObjectID, other))
            return false;
        entry.iType = SceneLightmapManager::kTypeReference;
        // For --lightmap-ref this number is the key itself. For --lightmap-same it is an object's
        // ID, and the real key replaces it further down.
        entry.iKey = other;
        // The engine keeps no mapping to a key that no entry before defines.
        if (option == "--lightmap-ref")
        {
            // References are passed over because they have no pixels to compute a key from. The
            // first definition whose key matches is enough.
            for (const Tools::SceneLightmapsDescription::Entry& earlier : lightmaps.aEntries)
                if (earlier.iType != SceneLightmapManager::kTypeReference && Tools::SceneLightmapsDescription::GetKey(earlier) == other)
                    return lightmaps.aEntries.Add(entry) != kNotFound;
            return ToolArguments::Refuse("no earlier --lightmap has the content key 0x%08x", other);
        }
        if (option == "--lightmap-same")
        {
            // The search is by object and wants an entry with pixels, so an object that itself
            // only refers to a map cannot be named. After "--lightmap 1:0:4x4:FF", the option
            // "--lightmap-same 2:1" finds object 1's entry and gives object 2 its key.
            const Tools::SceneLightmapsDescription::Entry* defined = nullptr;
            for (const Tools::SceneLightmapsDescription::Entry& earlier : lightmaps.aEntries)
                if (earlier.iObjectID == other && earlier.iType != SceneLightmapManager::kTypeReference)
                    defined = &earlier;
            if (!defined)
                return ToolArguments::Refuse("no earlier --lightmap is object %u's", other);
            entry.iKey = Tools::SceneLightmapsDescription::GetKey(*defined);
        }
        return lightmaps.aEntries.Add(entry) != kNotFound;
    }
};
}

// WriteOneFile is handed the usage printer and two callbacks, one for an option and one for the
// save. Both capture the same builder by reference, which lives in main until the call returns. In
// the save, Check comes first and the && keeps the writer from running on a scene that failed it.
int main(int argc, char** argv)
{
    Builder builder;
    return ToolArguments::WriteOneFile(
        argc, argv, "qelscene", Usage, [&builder](const std::string& option, const std::string& value) { return builder.Apply(option, value); },
        [&builder](const char* path) { return builder.Check() && SceneFileWriter::WriteToFile(builder.oScene, path); });
}
