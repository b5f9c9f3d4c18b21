/*
 * Turns command-line options that describe one object into changes to an ObjectRecordDescription.
 * Apply matches the option name and hands the value to a parser. Most parsers split the text, fill
 * a local description, check it against ranges and the object's record version, and only then add
 * it to the object. Failure comes back as false, often with a reason left through
 * ToolArguments::Refuse. Options act at once, so their order counts: camera effects need an
 * earlier camera, an AI value needs an earlier AI model, and version checks read iVersion as it
 * stands at that moment.
 */
#include "Tools/Object/ObjectRecordOptions.h"

#include "Tools/Object/ObjectBodyOptions.h"

#include "EngineCore/HighLevel/Dynamics/DYNController.h"
#include "EngineCore/HighLevel/Dynamics/DYNInputCheck.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectLightAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectProjectorAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectReflectorAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectSensorAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectColliderAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectSfxAttributes.h"
#include "EngineCore/HighLevel/Sound/SoundController.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "Tools/AI/AIVariableSource.h"
#include "Tools/Common/ToolArguments.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>

namespace Quorin::Tools
{
namespace
{
using EngineCore::ObjectLightAttributes;
// ParseFlags uses this table twice: to look up names, and to build the set of bits a plain number
// may hold. A flag missing here is therefore refused in both forms.
constexpr ToolArguments::NamedValue kLightFlags[] = {{"dynamic", ObjectLightAttributes::kFlagDynamic},
                                                     {"shadows", ObjectLightAttributes::kFlagCastsShadows},
                                                     {"active", ObjectLightAttributes::kFlagActive},
                                                     {"parent-only", ObjectLightAttributes::kFlagScopeParent},
                                                     {"below-parent", ObjectLightAttributes::kFlagScopeBelowParent},
                                                     {"extra-values", ObjectLightAttributes::kFlagExtraValues},
                                                     {"no-objects", ObjectLightAttributes::kFlagNoObjects},
                                                     {"no-boxes", ObjectLightAttributes::kFlagNoBoxes},
                                                     {"ignore-normals", ObjectLightAttributes::kFlagIgnoreNormals},
                                                     {"squared-falloff", ObjectLightAttributes::kFlagSquaredFalloff},
                                                     {"subtractive", ObjectLightAttributes::kFlagSubtractive}};
using EngineCore::ObjectProjectorAttributes;
// Kept apart from the light table because the same words stand for flags of another class:
// "parent-only" is kFlagParentOnly here and kFlagScopeParent there.
constexpr ToolArguments::NamedValue kProjectorFlags[] = {{"orthographic", ObjectProjectorAttributes::kFlagOrthographic},
                                                         {"parent-only", ObjectProjectorAttributes::kFlagParentOnly},
                                                         {"below-parent", ObjectProjectorAttributes::kFlagBelowParentOnly},
                                                         {"no-objects", ObjectProjectorAttributes::kFlagNoObjects},
                                                         {"no-terrain", ObjectProjectorAttributes::kFlagNoTerrain}};

// The smallest value a setting that must be above 0 takes.
constexpr float kSmallestPositive = std::numeric_limits<float>::min();

// Each item between separators, handed to `read` in order; false at the first it refuses.
template <typename Read>
bool ForEachItem(const std::string& text, char separator, Read read)
{
    // The text is copied because the loop eats it from the front, with `rest` serving Split as
    // both source and remainder.
    std::string rest = text, item;
    // Empty text never reaches `read` and counts as success. A separator at the very end is
    // dropped as well: "a/b/" hands over "a" and "b", then finds nothing left. "a//b" does hand
    // over an empty item between the two. A caller that must refuse empty text or a trailing
    // separator has to test for it first, as ParseFlags does.
    while (!rest.empty())
    {
        if (!ToolArguments::Split(rest, separator, item, rest))
        {
            // Without a separator the remainder is the last item. This relies on a failed Split
            // leaving `rest` as it was; clearing it then ends the loop.
            item = rest;
            rest.clear();
        }
        // Items read before the refused one have already had their effect, so readers gather into
        // locals that the caller drops on failure.
        if (!read(item))
            return false;
    }
    return true;
}

// "KIND:RRGGBBAA[:FLAGS[:CLIPMASK[:E1,E2,E3]]]".
bool ParseLight(const std::string& value, ObjectRecordDescription& object)
{
    // These starting values stay in force for each field the user leaves out.
    uint16 kindNumber = 0, clipMask = ObjectRecordDescription::kDefaultLightClipMask;
    // What a user means by a light: one the renderer uses, dynamic and switched on.
    uint32 flagsNumber = EngineCore::ObjectLightAttributes::kFlagDynamic | EngineCore::ObjectLightAttributes::kFlagActive, rgba = 0;
    // With the extra-values flag set but no fifth field, these defaults are what the light gets.
    EngineCore::Vector3 extraValues = ObjectRecordDescription::kDefaultLightExtraValues;
    // The fields between colons: kind, colour, then those that may be left out.
    std::vector<std::string> fields;
    std::string rest = value, field;
    while (ToolArguments::Split(rest, ':', field, rest))
        fields.push_back(field);
    // The piece after the last colon is a field too, even when it is empty: "1:FFFFFFFF" makes two
    // fields and "1:FFFFFFFF:" makes three.
    fields.push_back(rest);
    if (fields.size() < 2 || fields.size() > 5)
        return ToolArguments::Refuse("'%s' is not KIND:RRGGBBAA[:FLAGS[:CLIPMASK[:E1,E2,E3]]]", value.c_str());
    using EngineCore::ObjectLightAttributes;
    // The size tests stand before each optional index, so a short list is never read past its end.
    // Flags that are given replace the default word and do not add to it: "shadows" alone yields a
    // light that is neither dynamic nor active.
    if (!ToolArguments::ParseNumber(fields[0], kindNumber, ObjectLightAttributes::kKindPoint, ObjectLightAttributes::kKindDirectional) ||
        !ToolArguments::ParseColor(fields[1], rgba) || (fields.size() > 2 && !ObjectRecordOptions::ParseFlags(fields[2], kLightFlags, flagsNumber)) ||
        (fields.size() > 3 && !ToolArguments::ParseNumber(fields[3], clipMask)) ||
        (fields.size() > 4 && !ObjectRecordOptions::ParseVector(fields[4], extraValues)))
        return false;
    if ((flagsNumber & ObjectLightAttributes::kFlagExtraValues) && object.iVersion < ObjectRecordDescription::kVersionLightExtraValues)
        return ToolArguments::Refuse("records of version %u hold no extra values (from version %u)", object.iVersion,
                                     ObjectRecordDescription::kVersionLightExtraValues);
    // The default flags include dynamic, so a light with extra values must spell out its flags:
    // "active+extra-values" gives 0x4 | 0x20 = 0x24, which passes, while "dynamic+extra-values"
    // gives 0x21 and is refused.
    if ((flagsNumber & ObjectLightAttributes::kFlagDynamic) && (flagsNumber & ObjectLightAttributes::kFlagExtraValues))
        return ToolArguments::Refuse("a dynamic light (flag 0x1) keeps no extra values (flag 0x20): the engine saves it without them");
    // A mask of 0 lights nothing; older records hold none, and the engine takes 1.
    if (!clipMask)
        return ToolArguments::Refuse("a clip mask of 0 lights nothing");
    // The default mask passes for every version because a record without the field means the same
    // thing; only another mask would be lost on writing.
    if (clipMask != ObjectRecordDescription::kDefaultLightClipMask && object.iVersion < ObjectRecordDescription::kVersionLightClipMask)
        return ToolArguments::Refuse("records of version %u hold no clip mask (from version %u)", object.iVersion,
                                     ObjectRecordDescription::kVersionLightClipMask);
    // The default flags hold the active bit, so this can only meet a flags field that leaves it
    // out, such as "dynamic" alone, which gives 0x1.
    if (!(flagsNumber & ObjectLightAttributes::kFlagActive) && object.iVersion < ObjectRecordDescription::kVersionLightActiveFlag)
        return ToolArguments::Refuse("records of version %u load every light active: give flag 0x4 (active), or a version from %u", object.iVersion,
                                     ObjectRecordDescription::kVersionLightActiveFlag);
    // Each check comes before this call, so a refused light leaves the object as it was.
    object.AddLight(kindNumber, rgba, flagsNumber, clipMask, extraValues);
    return true;
}

// A setting among `numbers`, named by `key`: true when it is one of them, `valid` when `text` reads
// whole as a number.
template <size_t N>
bool ApplyNumber(const std::string& key, const std::string& text, const std::pair<const char*, float*> (&numbers)[N], bool& valid)
{
    // There are two answers: the result tells whether the key belongs to this table, and `valid`
    // whether its number could be read. `valid` is not written for an unknown key, so callers look
    // at it only after a true result.
    for (const auto& [name, field] : numbers)
        if (key == name)
        {
            // No limits are passed on, so this helper suits only settings that need no range; the
            // others call ParseNumber with limits themselves.
            valid = ToolArguments::ParseNumber(text, *field);
            return true;
        }
    return false;
}

// One "key=value" setting of a projector.
bool ApplyProjectorSetting(const std::string& key, const std::string& text, ObjectRecordDescription::Projector& projector)
{
    // The ranges the engine's setters keep; a larger value would be clamped or project nothing. The far
    // distance is checked against the near one when the projector is complete.
    using EngineCore::ObjectProjectorAttributes;
    // The largest finite float stands for "no upper limit" in the table below while infinity still
    // lies outside the range.
    constexpr float kLargest = std::numeric_limits<float>::max();
    // The entries point into the projector passed in, so the table has to be built anew on each
    // call and cannot be made static.
    const struct
    {
        const char* pKey;
        float* pField;
        float fLeast, fMost;
    } numbers[] = {{"near", &projector.fMinClipDistance, ObjectProjectorAttributes::kSmallestClipDistance, kLargest},
                   {"far", &projector.fMaxClipDistance, ObjectProjectorAttributes::kSmallestClipDistance, kLargest},
                   {"aspect", &projector.fAspectRatio, kSmallestPositive, kLargest},
                   {"fov", &projector.fFieldOfView, ObjectProjectorAttributes::kSmallestFieldOfView, ObjectProjectorAttributes::kLargestFieldOfView},
                   {"size", &projector.fOrthographicSize, kSmallestPositive, kLargest}};
    for (const auto& number : numbers)
        if (key == number.pKey)
            return ToolArguments::ParseNumber(text, *number.pField, number.fLeast, number.fMost);
    if (key == "flags")
        return ObjectRecordOptions::ParseFlags(text, kProjectorFlags, projector.iFlags);
    if (key == "color")
        return ToolArguments::ParseColor(text, projector.iColor);
    if (key == "mode")
        return ToolArguments::ParseNumber(text, projector.iMode);
    // A mask of 0 reaches no mesh.
    if (key == "clip-mask")
        return ToolArguments::ParseNumber(text, projector.iClipMask, uint16(1), uint16(0xFFFF));
    // An unknown key drops through to the false below with no message, and ApplySettings then
    // supplies a general one. A new setting must therefore be tested before this point.
    std::string kind, name;
    if (key != "map" || !ToolArguments::Split(text, ':', kind, name))
        return false;
    // The value has the form KIND:NAME, so "map=1:Beam" stores kind 1 and the name Beam. The kind
    // is stored before the name is checked; a refused name leaves only the caller's local
    // projector half set.
    return ToolArguments::ParseNumber(kind, projector.iMapKind, ObjectProjectorAttributes::kMapTexture, ObjectProjectorAttributes::kMapPixelMap) &&
           ToolArguments::ParseName(name, projector.sMapName);
}

// One "key=value" setting of a reflector.
bool ApplyReflectorSetting(const std::string& key, const std::string& text, ObjectRecordDescription::Reflector& reflector)
{
    // These six take no limits, so they go through ApplyNumber and not through a table with ranges
    // like the projector's.
    const std::pair<const char*, float*> numbers[] = {{"reflection-far", &reflector.fReflectionMaxDistance},
                                                      {"refraction-far", &reflector.fRefractionMaxDistance},
                                                      {"reflection-fog-density", &reflector.fReflectionFogDensity},
                                                      {"refraction-fog-density", &reflector.fRefractionFogDensity},
                                                      {"reflection-fog-level", &reflector.fReflectionHeightFogLevel},
                                                      {"refraction-fog-level", &reflector.fRefractionHeightFogLevel}};
    bool valid = false;
    if (ApplyNumber(key, text, numbers, valid))
        return valid;
    // A name's place in this list is its index in aColors: "refraction-clear" is 1 and
    // "refraction-fog" is 3. Reordering the names would store colours in the wrong slots, and the
    // loop's limit of 4 must keep matching both arrays.
    const char* colors[] = {"reflection-clear", "refraction-clear", "reflection-fog", "refraction-fog"};
    for (uint32 i = 0; i < 4; ++i)
        if (key == colors[i])
            return ToolArguments::ParseColor(text, reflector.aColors[i]);
    // Bits 0x1 and 0x2 choose the fog; 0x4 and 0x8 are kept.
    if (key == "flags")
        return ToolArguments::ParseNumber(text, reflector.iFlags, uint32(0), uint32(0xF));
    if (key == "reflection-map")
        return ToolArguments::ParseName(text, reflector.sReflectionMapName);
    if (key == "refraction-map")
        return ToolArguments::ParseName(text, reflector.sRefractionMapName);
    return false;
}

// Comma-separated "KEY=VALUE" settings, each handed to `apply` in order; false at the first it refuses.
// Each key once, but a shape's, which take each subset in turn: the last would win without a word.
template <typename Apply>
bool ApplySettings(const std::string& value, Apply apply)
{
    // These keys may repeat in any section's list as far as this function is concerned. Outside a
    // shape they are unknown keys, so `apply` refuses them anyway.
    static constexpr const char* kInTurn[] = {"material", "lightmap-uvs", "vertex-colors"};
    // The memory of keys lasts for one option value. A second option of the same kind starts with
    // an empty one, so its keys do not clash with those of the first.
    GivenOnce given;
    std::string rest = value;
    // An empty list succeeds without a single call to `apply`, so callers must test for required
    // settings afterwards. A trailing comma is accepted, but an empty setting between two commas
    // has no '=' and is refused.
    while (!rest.empty())
    {
        // `after` is declared inside the loop so that it is empty when no comma is found, which
        // ends the loop after the last setting.
        std::string setting, after, key, text;
        // Commas are cut first, so no value can contain one. That is why coordinate and colour
        // lists within a setting are separated by '/'.
        if (!ToolArguments::Split(rest, ',', setting, after))
            setting = rest;
        if (!ToolArguments::Split(setting, '=', key, text))
            return false;
        // This is tested before `apply` runs, so a repeated key cannot overwrite the value read
        // first.
        if (!GivenOnce::Holds(kInTurn, key) && !given.Take(key, setting, "the list"))
            return false;
        // Clearing any earlier message is what gives the test below its meaning: an empty refusal
        // then shows that this setting failed without a reason of its own. A leftover message
        // would hide the general one and blame the wrong thing.
        ToolArguments::ClearRefusal();
        // A specific reason, such as a version too old, is kept; the general message fills in only
        // when there is none.
        if (!apply(key, text))
            return ToolArguments::GetRefusal().empty() ? ToolArguments::Refuse("'%s' is not a setting it takes", key.c_str()) : false;
        rest = after;
    }
    return true;
}

// A setting that records store only from a version on.
struct SettingVersion
{
    // A key with no entry in the table is accepted for every record version.
    const char* pKey;
    // The first version that stores the setting; this version itself passes.
    uint32 iVersion;
};

// Refused, with the version that stores it, when the object's record version does not.
template <size_t N>
bool CheckSettingVersion(const std::string& key, const SettingVersion (&versions)[N], uint8 version, const char* what)
{
    // By now the value sits in the caller's local description, and the refusal makes the caller
    // drop that description whole. With an entry of 47, version 46 is refused and 47 passes.
    for (const SettingVersion& first : versions)
        if (key == first.pKey && version < first.iVersion)
            return ToolArguments::Refuse("records of version %u hold no %s %s (from version %u)", version, what, key.c_str(), first.iVersion);
    return true;
}

// Settings not given keep the engine's defaults.
bool ParseProjector(const std::string& value, ObjectRecordDescription& object)
{
    // The member defaults of this local are the values of settings the user leaves out. It reaches
    // the object only after the whole list and the distance check have passed.
    ObjectRecordDescription::Projector projector;
    static constexpr SettingVersion kVersions[] = {{"clip-mask", EngineCore::ObjectProjectorAttributes::kVersionClipMask}};
    // The value is read before the version is checked, so a malformed value or an unknown key is
    // reported as such even when the record version is too old for the setting.
    const auto apply = [&projector, &object](const std::string& key, const std::string& text)
    { return ApplyProjectorSetting(key, text, projector) && CheckSettingVersion(key, kVersions, object.iVersion, "projector"); };
    if (!ApplySettings(value, apply))
        return false;
    // This waits until the list is done because near and far may come in either order, and one of
    // them may still be its default. Equal distances are refused as well: "near=5,far=5" leaves no
    // depth to project into.
    if (projector.fMaxClipDistance <= projector.fMinClipDistance)
        return ToolArguments::Refuse("the far distance %g is not beyond the near one %g", double(projector.fMaxClipDistance),
                                     double(projector.fMinClipDistance));
    // A false from AddProjector is reported as a record version too old for the section, so any
    // other cause of failure added there would need its own message.
    return object.AddProjector(projector) ||
           ToolArguments::Refuse("records of version %u hold no projector (from version %u)", object.iVersion,
                                 EngineCore::ObjectProjectorAttributes::kVersionSection);
}

// Reads a reflector's comma-separated settings into a local description and adds it only when the
// whole list has passed. No setting is required and none is checked against another, so an empty
// list adds a reflector made of defaults.
bool ParseReflector(const std::string& value, ObjectRecordDescription& object)
{
    ObjectRecordDescription::Reflector reflector;
    using EngineCore::ObjectReflectorAttributes;
    // Two settings have no entry, "reflection-far" and "reflection-map", and so pass for every
    // version. By the versions in the usage text, a record of version 30 takes "refraction-map"
    // (from 28) but not "refraction-far" (from 32).
    static constexpr SettingVersion kVersions[] = {
        {"refraction-map", ObjectReflectorAttributes::kVersionRefractionMap},  {"refraction-far", ObjectReflectorAttributes::kVersionColors},
        {"reflection-clear", ObjectReflectorAttributes::kVersionColors},       {"refraction-clear", ObjectReflectorAttributes::kVersionColors},
        {"reflection-fog", ObjectReflectorAttributes::kVersionColors},         {"refraction-fog", ObjectReflectorAttributes::kVersionColors},
        {"reflection-fog-density", ObjectReflectorAttributes::kVersionColors}, {"refraction-fog-density", ObjectReflectorAttributes::kVersionColors},
        {"flags", ObjectReflectorAttributes::kVersionFlags},                   {"reflection-fog-level", ObjectReflectorAttributes::kVersionFlags},
        {"refraction-fog-level", ObjectReflectorAttributes::kVersionFlags}};
    const auto apply = [&reflector, &object](const std::string& key, const std::string& text)
    { return ApplyReflectorSetting(key, text, reflector) && CheckSettingVersion(key, kVersions, object.iVersion, "reflector"); };
    if (!ApplySettings(value, apply))
        return false;
    object.AddReflector(reflector);
    return true;
}

// "N:X,Y,Z:F": a small whole number, a vector and a number, as bodies take them.
bool ParseNumberVectorNumber(const std::string& value, uint8& number, EngineCore::Vector3& vector, float& last)
{
    std::string first, rest, middle, tail;
    // "2:1,2,3:4.5" gives 2, the vector (1, 2, 3) and 4.5. Another colon would stay in the tail
    // and keep it from reading as a number, so an optional fourth field must be cut off
    // beforehand. Outputs read before a failure keep their new values.
    return ToolArguments::Split(value, ':', first, rest) && ToolArguments::ParseNumber(first, number) &&
           ToolArguments::Split(rest, ':', middle, tail) && ObjectRecordOptions::ParseVector(middle, vector) && ToolArguments::ParseNumber(tail, last);
}

// The next subset's lightmap coordinates: "U/V/U/V..." (empty: none).
bool ParseLightmapUVs(const std::string& text, ObjectRecordDescription::Shape& shape)
{
    EngineCore::Array<EngineCore::Vector2> coordinates;
    std::string rest = text, u, v;
    // Each pass takes two numbers, which is why ForEachItem does not serve here. "0/0/1/0" gives
    // the pairs (0, 0) and (1, 0).
    while (!rest.empty())
    {
        EngineCore::Vector2 uv;
        // A U must have a separator after it. With "0/0/1" the second pass finds none after the 1,
        // so the list is refused for its missing V.
        if (!ToolArguments::Split(rest, '/', u, rest))
            return false;
        // Only the last V may stand without a separator; it takes all the remaining text, and
        // clearing `rest` ends the loop.
        if (!ToolArguments::Split(rest, '/', v, rest))
        {
            v = rest;
            rest.clear();
        }
        if (!ToolArguments::ParseNumber(u, uv.x) || !ToolArguments::ParseNumber(v, uv.y) || coordinates.Add(uv) == kNotFound)
            return false;
    }
    // An empty list is added as well, since an entry's position decides its subset.
    // "lightmap-uvs=,lightmap-uvs=0/0/1/0" leaves the first subset without coordinates and gives
    // two to the second.
    return shape.aLightmapUVs.Add(coordinates) != kNotFound;
}

// The next subset's per-instance vertex colours: "RRGGBBAA/RRGGBBAA..." (empty: none).
bool ParseVertexColors(const std::string& text, ObjectRecordDescription::Shape& shape)
{
    EngineCore::Array<uint32> colors;
    // For empty text ForEachItem succeeds without a call, so the list stays empty and still takes
    // its subset's place.
    const bool read = ForEachItem(text, '/', [&colors](const std::string& color) {
        uint32 value = 0;
        return ToolArguments::ParseColor(color, value) && colors.Add(value) != kNotFound;
    });
    // `read` is tested first so that a list with a bad colour is not appended half filled.
    return read && shape.aVertexColors.Add(colors) != kNotFound;
}

// One "key=value" setting of a shape's mesh instance; each "material" names the next subset's.
bool ApplyShapeSetting(const std::string& key, const std::string& text, ObjectRecordDescription::Shape& shape)
{
    if (key == "mesh")
        return ToolArguments::ParseName(text, shape.sMeshName);
    EngineCore::String material;
    // An empty name is added too and holds its subset's place: "material=,material=Metal" leaves
    // the first subset without a material and gives Metal to the second.
    if (key == "material")
        return ToolArguments::ParseName(text, material, true) && shape.aMaterialNames.Add(material) != kNotFound;
    if (key == "lightmap-uvs")
        return ParseLightmapUVs(text, shape);
    if (key == "vertex-colors")
        return ParseVertexColors(text, shape);
    if (key == "options")
        return ToolArguments::ParseNumber(text, shape.iOptions);
    if (key == "opacity")
        return ToolArguments::ParseNumber(text, shape.iOpacity);
    if (key == "light-mask")
        return ToolArguments::ParseNumber(text, shape.iLightMask);
    // As the last key tested, this also gives the false for unknown keys, which ApplySettings
    // turns into a message.
    return key == "projector-mask" && ToolArguments::ParseNumber(text, shape.iProjectorMask);
}

// A mesh is required; an object takes one shape section.
bool ParseShape(const std::string& value, ObjectRecordDescription& object)
{
    ObjectRecordDescription::Shape shape;
    // Looks for a section that was really added and not at iTypeFlags, because --type can set the
    // type bits with no section behind them.
    for (const ObjectRecordDescription::Section& section : object.aAttributeSections)
        if (section.iBit == EngineCore::Object::kTypeShape)
            return ToolArguments::Refuse("the object has a shape already");
    // The shape has no table of setting versions. Its version limit holds for the section as a
    // whole and shows up in AddShape below.
    if (!ApplySettings(value, [&shape](const std::string& key, const std::string& text) { return ApplyShapeSetting(key, text, shape); }))
        return false;
    // This can only be tested after the whole list, since "mesh" may come anywhere in it or not at
    // all.
    if (shape.sMeshName.IsEmpty())
        return ToolArguments::Refuse("a shape needs mesh=NAME");
    // The materials are the instance's: a mesh file carries none, whatever qelmesh --material named.
    if (std::all_of(shape.aMaterialNames.begin(), shape.aMaterialNames.end(), [](const EngineCore::String& name) { return name.IsEmpty(); }))
        EngineCore::Log::WarningF(EngineCore::LogCategory::kExport,
                                  "Object %u: '--shape %s' names no material: every subset of mesh '%s' draws with the engine's default material "
                                  "(the materials qelmesh --material names go into its instance block, not the mesh file): give material=NAME",
                                  object.iID, value.c_str(), shape.sMeshName.GetBuffer());
    // The warning above does not stop the work: a shape without materials is still added.
    // std::all_of is true for an empty list, so giving no "material" at all warns just like giving
    // only empty ones.
    return object.AddShape(shape) || ToolArguments::Refuse("records of version %u hold no shape the tool writes (from version %u)", object.iVersion,
                                                           ObjectRecordDescription::kVersionOldestShapeBlock);
}

// Used for --rotation and --camera, whose angles are in degrees: 90 becomes about 1.5708. The
// "fov" of --projector is stored as typed, because that option takes radians.
constexpr float kRadiansPerDegree = 3.14159265358979f / 180.0f;

// One "key=value" setting of a sound controller.
bool ApplySoundsSetting(const std::string& key, const std::string& text, ObjectRecordDescription::Sounds& sounds)
{
    // The sound device takes neither below 0.
    const std::pair<const char*, float*> distances[] = {{"reference", &sounds.fReferenceDistance}, {"rolloff", &sounds.fRolloffFactor}};
    // Both limits are inclusive, so 0 is accepted for either setting.
    for (const auto& [name, field] : distances)
        if (key == name)
            return ToolArguments::ParseNumber(text, *field, 0.0f, std::numeric_limits<float>::max());
    if (key == "bank")
        return ToolArguments::ParseName(text, sounds.sBank);
    const std::pair<const char*, bool*> switches[] = {{"spatialization", &sounds.bSpatialization}, {"doppler", &sounds.bDopplerEffect}};
    // The comma operator makes the whole expression true once the switch is stored. Without it,
    // "off" would return the assigned false and look like a refused setting.
    for (const auto& [name, field] : switches)
        if (key == name)
            return (text == "on" || text == "off" || ToolArguments::Refuse("'%s' is neither on nor off", text.c_str())) && (*field = text == "on", true);
    return false;
}

// A bank is required; an object takes one sound controller.
bool ParseSounds(const std::string& value, ObjectRecordDescription& object)
{
    ObjectRecordDescription::Sounds sounds;
    if (object.iStateFlags & EngineCore::Object::kFlagHasSoundController)
        return ToolArguments::Refuse("the object has a sound controller already");
    // The four settings below came into the record together and share one version; "bank" has no
    // entry and passes for every version.
    constexpr uint32 kSettings = EngineCore::SoundController::kVersionSettings;
    static constexpr SettingVersion kVersions[] = {{"spatialization", kSettings}, {"doppler", kSettings}, {"reference", kSettings}, {"rolloff", kSettings}};
    const auto apply = [&sounds, &object](const std::string& key, const std::string& text)
    { return ApplySoundsSetting(key, text, sounds) && CheckSettingVersion(key, kVersions, object.iVersion, "sound setting"); };
    if (!ApplySettings(value, apply))
        return false;
    // Tested after the list, because "bank" may stand anywhere in it.
    if (sounds.sBank.IsEmpty())
        return ToolArguments::Refuse("a sound controller needs bank=NAME");
    object.AddSounds(sounds);
    return true;
}

// "X,Y,Z": angles in degrees about each axis.
bool ApplyRotation(const std::string& value, ObjectRecordDescription& object)
{
    // ParseRotation writes the quaternion only when all three angles could be read, so a bad value
    // changes neither the rotation nor the flag.
    if (!ObjectRecordOptions::ParseRotation(value, object.oRotation))
        return false;
    // The flag is set even for "0,0,0": it records that a rotation was given, not that it differs
    // from none.
    object.iTransformFlags |= EngineCore::Transform::kFlagRotation;
    return true;
}

// "FOV,NEAR,FAR", the field of view in degrees.
bool ParseCamera(const std::string& value, ObjectRecordDescription& object)
{
    // The vector only carries three numbers here: x is the field of view, y the near distance and
    // z the far one.
    EngineCore::Vector3 numbers;
    if (!ObjectRecordOptions::ParseVector(value, numbers))
        return false;
    // The projection takes the tangent of the half-angle: 90 degrees has none.
    if (numbers.x <= 0.0f || numbers.x >= 90.0f)
        return ToolArguments::Refuse("the field of view %g is not above 0 and below 90 degrees", double(numbers.x));
    // Equal distances are refused too. "45,0.1,100" passes, while "45,1,1" does not.
    if (numbers.y <= 0.0f || numbers.z <= numbers.y)
        return ToolArguments::Refuse("the near distance %g is not above 0 or the far one %g not beyond it", double(numbers.y), double(numbers.z));
    // The effect fields keep their defaults here; --camera-effects changes them afterwards on the
    // camera this stores.
    ObjectRecordDescription::Camera camera;
    // The degrees typed by the user become radians only after the range check above, which works
    // in degrees: 45 is stored as about 0.785.
    camera.fFieldOfView = numbers.x * kRadiansPerDegree;
    camera.fNearDistance = numbers.y;
    camera.fFarDistance = numbers.z;
    return object.AddCamera(camera) || ToolArguments::Refuse("records of version %u hold no camera the tool writes (from version %u)", object.iVersion,
                                                             ObjectRecordDescription::kVersionCameraLayout);
}

// One "key=value" setting of a camera's effects: the factors and amplitude from 0 to 1, the focus
// range within what the engine loads as given.
bool ApplyCameraSetting(const std::string& key, const std::string& text, ObjectRecordDescription::Camera& camera)
{
    if (key == "render-map")
        return ToolArguments::ParseName(text, camera.sRenderMapName);
    // Settings are grouped by the range they share. A new one goes into the table with its limits,
    // or into the last table if it has none.
    const std::pair<const char*, float*> units[] = {{"motion-blur", &camera.fMotionBlurFactor},         {"depth-blur", &camera.fDepthBlurFactor},
                                                    {"velocity-blur", &camera.fVelocityBlurFactor},     {"distortion", &camera.fDistortionFactor},
                                                    {"distortion-amplitude", &camera.fDistortionAmplitude}};
    for (const auto& [name, field] : units)
        if (key == name)
            return ToolArguments::ParseNumber(text, *field, 0.0f, 1.0f);
    const std::pair<const char*, float*> ranges[] = {{"focus-min", &camera.fDepthBlurFocusRangeMin}, {"focus-max", &camera.fDepthBlurFocusRangeMax}};
    for (const auto& [name, field] : ranges)
        if (key == name)
            return ToolArguments::ParseNumber(text, *field, 0.0f, EngineCore::ObjectCameraAttributes::kFocusRangeLimit);
    bool valid = false;
    // Frequency and tiling take numbers without limits, so they go through ApplyNumber. The &&
    // below joins its two answers: an unknown key and an unreadable number both come out false.
    const std::pair<const char*, float*> waves[] = {{"distortion-frequency", &camera.fDistortionFrequency},
                                                    {"distortion-tiling", &camera.fDistortionTiling}};
    return ApplyNumber(key, text, waves, valid) && valid;
}

// The settings change the object's camera, which `--camera` made.
bool ParseCameraEffects(const std::string& value, ObjectRecordDescription& object)
{
    if (!(object.iTypeFlags & EngineCore::Object::kTypeCamera))
        return ToolArguments::Refuse("the object has no camera: give --camera first");
    // Works on a copy that starts from the current camera. Settings not named keep their values,
    // so several --camera-effects options build on each other, and a refused list leaves the
    // object's camera as it was.
    ObjectRecordDescription::Camera camera = object.oCamera;
    return ApplySettings(value, [&camera](const std::string& key, const std::string& text) { return ApplyCameraSetting(key, text, camera); }) &&
           object.AddCamera(camera);
}

// "CATEGORY:MASK" after a sensor's shape: its filter bits.
bool ParseSensorBits(const std::string& text, ObjectRecordDescription::Sensor& sensor)
{
    std::string category, mask;
    // A colon too many stays in `mask` and keeps it from reading as a number, so exactly two
    // fields are accepted.
    return ToolArguments::Split(text, ':', category, mask) && ToolArguments::ParseNumber(category, sensor.iCategoryBits) &&
           ToolArguments::ParseNumber(mask, sensor.iMaskBits);
}

// "ID:A:B[:CATEGORY:MASK]": a sensor's id and filter bits, and the two fields of its shape.
bool SplitSensor(const std::string& value, ObjectRecordDescription::Sensor& sensor, std::string& a, std::string& b)
{
    std::string id, rest, bits;
    // The two shape fields come back as raw text because a sphere and a box read them differently.
    // "7:0,1,0:2.5" gives id 7, "0,1,0" in `a` and "2.5" in `b`.
    if (!ToolArguments::Split(value, ':', id, rest) || !ToolArguments::ParseNumber(id, sensor.iID) || !ToolArguments::Split(rest, ':', a, rest))
        return false;
    // With no further colon the filter bits were left out and keep the sensor's defaults. Once a
    // colon follows, both are needed: "7:0,1,0:2.5:1:3" gives category 1 and mask 3, but
    // "7:0,1,0:2.5:1" is refused.
    if (!ToolArguments::Split(rest, ':', b, bits))
        return b = rest, true;
    return ParseSensorBits(bits, sensor);
}

// The shared last step of the sphere and box parsers. A false from the object's own AddSensor is
// reported as a record version too old to hold the sensor.
bool AddSensor(const ObjectRecordDescription::Sensor& sensor, ObjectRecordDescription& object)
{
    return object.AddSensor(sensor) || ToolArguments::Refuse("records of version %u hold no sensor the tool writes (from version %u)", object.iVersion,
                                                             ObjectRecordDescription::kVersionSensorFilterBits);
}

// "ID:X,Y,Z:RADIUS[:CATEGORY:MASK]".
bool ParseSensor(const std::string& value, ObjectRecordDescription& object)
{
    // iShape is not set here: the default of Sensor has to remain the sphere, or this parser would
    // add the wrong shape.
    ObjectRecordDescription::Sensor sphere;
    std::string center, radius;
    // A negative radius turns the object's box inside out.
    return SplitSensor(value, sphere, center, radius) && ObjectRecordOptions::ParseVector(center, sphere.oCenterOrMin) &&
           ToolArguments::ParseNumber(radius, sphere.fRadius, 0.0f, std::numeric_limits<float>::max()) && AddSensor(sphere, object);
}

// "ID:X,Y,Z:X,Y,Z[:CATEGORY:MASK]": a box from its minimum to its maximum corner.
bool ParseSensorBox(const std::string& value, ObjectRecordDescription& object)
{
    ObjectRecordDescription::Sensor box;
    // Marks the sensor as a box, which is what makes oCenterOrMin a corner instead of a centre.
    box.iShape = EngineCore::ObjectSensorAttributes::kShapeBox;
    std::string min, max;
    // The && chain adds the sensor only after the corners are known to be in order, so a refused
    // box never reaches the object.
    return SplitSensor(value, box, min, max) && ObjectRecordOptions::ParseCorners(min, max, box.oCenterOrMin, box.oMax) && AddSensor(box, object);
}

// "SHAPE:X,Y,Z:MASS" or "SHAPE:X,Y,Z:MASS:STATE"; without a state word the body starts as the engine
// makes one (rotations and gravity on, dynamics and collisions off).
bool ParseBody(const std::string& value, ObjectRecordDescription& object)
{
    uint8 shape = 0;
    EngineCore::Vector3 size;
    float mass = 0.0f;
    // A state word in the value replaces this default whole. "0x2" alone therefore gives a body
    // with dynamics but neither rotations nor gravity; "0x2E" keeps both and adds dynamics and
    // collisions.
    uint16 state = EngineCore::DYNController::kStateRotations | EngineCore::DYNController::kStateGravity;
    std::string body = value;
    // The vector uses commas, so the colons alone tell the forms apart: "1:0.5,0,0:10" has two and
    // "1:0.5,0,0:10:0x2E" has three. Any other count goes on to ParseNumberVectorNumber, which
    // refuses it.
    if (std::count(value.begin(), value.end(), ':') == 3)
    {
        // The state is cut off at the last colon, so what remains in `body` has the three-field
        // form the shared parser reads.
        const size_t last = value.rfind(':');
        body = value.substr(0, last);
        if (!ToolArguments::ParseNumber(value.substr(last + 1), state))
            return false;
    }
    if (!ParseNumberVectorNumber(body, shape, size, mass))
        return false;
    // The sizes as given: the controller would take a negative one as its magnitude.
    if (const char* fault = EngineCore::DYNController::FindShapeFault(shape, size, true))
        return ToolArguments::Refuse("not a body the engine makes: %s (shape 1 sphere, 2 box, 3 capsule of axis 0, 1 or 2)", fault);
    if (!ObjectBodyOptions::CheckSize(value, shape, size))
        return false;
    // The limits on mass and state bits are left to AddBody, so one message has to name both.
    return object.AddBody(shape, size, mass, state) ||
           ToolArguments::Refuse("not a body the engine makes: a mass above 0 and state bits 0x%x at most", unsigned(ObjectRecordDescription::kBodyStateBits));
}

// "VARIABLE=number:N", "VARIABLE=string:TEXT" or "VARIABLE=boolean:true|false", for the last AI model.
// "VAR=TYPE[:VALUE]", the value as a model.txt declaration gives it.
bool ParseAIValue(const std::string& value, ObjectRecordDescription& object)
{
    std::string variable, typed, type, text;
    // Only the first '=' and then the first ':' divide the text, so a value may contain either
    // sign: "path=string:a:b" gives the variable path, the type string and the text "a:b".
    if (!ToolArguments::Split(value, '=', variable, typed))
        return ToolArguments::Refuse("takes VAR=TYPE[:VALUE]");
    // Types without a value may leave out the colon. "target=nil" then gives the type nil and
    // empty text.
    if (!ToolArguments::Split(typed, ':', type, text))
        type = typed;
    if (variable.empty())
        return ToolArguments::Refuse("no variable name before '='");
    // Values belong to the model added last, so this must hold before the index GetCount() - 1 is
    // used below; with no model it would wrap round.
    if (!object.aAIModels.GetCount())
        return ToolArguments::Refuse("the object has no AI model: give --ai-model first");
    // The stored form names a template only for a value bound to one, which the game's templates give.
    if (type == "xml" && !text.empty() && text[0] != '"' && text.find('<') == std::string::npos)
        return ToolArguments::Refuse("'%s' is no XML text: an initial value here takes XML text, not a template's name", text.c_str());
    EngineCore::AIVariable initial;
    // The type word and the text are read together, because the type decides how the text is to be
    // understood.
    if (!AIVariableSource::ParseValue(type, text, initial))
        return false;
    // The engine stops reading an instance's values at a repeated name, and counts them in a byte.
    const EngineCore::Array<ObjectRecordDescription::AIInitialValue>& values = object.aAIModels[object.aAIModels.GetCount() - 1].aValues;
    for (const ObjectRecordDescription::AIInitialValue& given : values)
        if (given.sVariable == variable.c_str())
            return ToolArguments::Refuse("'%s' has an initial value already", variable.c_str());
    // With the limit of 255 given in the usage text, the 255th value is added while the count is
    // 254, and the next one is refused.
    if (values.GetCount() == ObjectRecordDescription::kMostAIInitialValues)
        return ToolArguments::Refuse("an instance holds %u initial values at most", ObjectRecordDescription::kMostAIInitialValues);
    return object.AddAIInitialValue(variable.c_str(), initial);
}

// "SYSTEM[:X,Y,Z]": an emitter of the named particle system, placed in the object's space.
bool ParseParticles(const std::string& value, ObjectRecordDescription& object)
{
    ObjectRecordDescription::SfxEmitter emitter;
    std::string name, offset;
    // Without a colon the whole value is the system's name and the emitter keeps its default
    // translation. Once there is a colon, three numbers must follow it, so "Smoke:" is refused.
    if (!ToolArguments::Split(value, ':', name, offset))
        name = value;
    else if (!ObjectRecordOptions::ParseVector(offset, emitter.vTranslation))
        return false;
    // The name is checked first, so a false from AddSfxEmitter can be reported as the limit on
    // emitters being reached.
    return ToolArguments::ParseName(name, emitter.sSystem) &&
           (object.AddSfxEmitter(emitter) || ToolArguments::Refuse("an object holds %u emitters at most", ObjectRecordDescription::kMostSfxBlocks));
}

// "TRAIL[:X,Y,Z:X,Y,Z]": a ribbon of the named trail between two anchors in the object's space.
bool ParseTrail(const std::string& value, ObjectRecordDescription& object)
{
    ObjectRecordDescription::SfxTrail trail;
    std::string name, anchors, first, second;
    // Either both anchors are given or neither: "Streak:0,0,0" has no second vector and is
    // refused, while "Streak" alone keeps the default anchors.
    if (!ToolArguments::Split(value, ':', name, anchors))
        name = value;
    else if (!ToolArguments::Split(anchors, ':', first, second) || !ObjectRecordOptions::ParseVector(first, trail.vAnchor0) ||
             !ObjectRecordOptions::ParseVector(second, trail.vAnchor1))
        return false;
    // Tested here and not left to AddSfxTrail, so that a false from the call below can be reported
    // as the limit on trails.
    if (object.iVersion < EngineCore::ObjectSfxAttributes::kVersionTrails)
        return ToolArguments::Refuse("records of version %u hold no trail (from version %u)", object.iVersion, EngineCore::ObjectSfxAttributes::kVersionTrails);
    return ToolArguments::ParseName(name, trail.sTrail) &&
           (object.AddSfxTrail(trail) || ToolArguments::Refuse("an object holds %u trails at most", ObjectRecordDescription::kMostSfxBlocks));
}

// "X,Y,Z/X,Y,Z/X,Y,Z": one occluder triangle.
bool ParseOccluder(const std::string& value, ObjectRecordDescription& object)
{
    EngineCore::Vector3 vertices[3];
    std::string rest = value, one;
    // Exactly three vertices are needed. The last pass takes all the remaining text without
    // splitting, so a fourth vertex stays attached to the third and makes ParseVector refuse it;
    // with fewer than three, a Split fails first.
    for (uint32 i = 0; i < 3; ++i)
    {
        if (i == 2)
            one = rest;
        else if (!ToolArguments::Split(rest, '/', one, rest))
            return false;
        if (!ObjectRecordOptions::ParseVector(one, vertices[i]))
            return false;
    }
    // The vertices are passed on in the order typed.
    return object.AddOccluderTriangle(vertices[0], vertices[1], vertices[2]) || ToolArguments::Refuse("memory ran out");
}

// Reads "KIND:NAME" and adds it to the object's referenced resources. ParseResourceKind decides
// which kinds are allowed, and the object is changed only after both the kind and the name have
// passed.
bool ParseResource(const std::string& value, ObjectRecordDescription& object)
{
    std::string kind, text;
    uint8 kindNumber = 0;
    EngineCore::String name;
    if (!ToolArguments::Split(value, ':', kind, text) || !ToolArguments::ParseResourceKind(kind, kindNumber) || !ToolArguments::ParseName(text, name))
        return false;
    object.AddReferencedResource(kindNumber, name.GetBuffer());
    return true;
}
}

// Reads exactly three comma-separated numbers. They go through a local array, so `vector` keeps
// its old value when the text is refused; ParseRotation relies on nothing being half read.
bool ObjectRecordOptions::ParseVector(const std::string& value, EngineCore::Vector3& vector)
{
    float components[3];
    if (!ToolArguments::ParseExactNumbers(value, ',', components, 3))
        return false;
    vector = EngineCore::Vector3(components[0], components[1], components[2]);
    return true;
}

// Reads a vector and then holds it to the world limits. The position is already written when the
// second check fails, so callers must stop on false. Passing &position.x with a count of 3 relies
// on x, y and z lying next to each other as floats.
bool ObjectRecordOptions::ParsePosition(const std::string& value, EngineCore::Vector3& position)
{
    return ParseVector(value, position) && CheckInWorld(value, &position.x, 3);
}

// Checks `count` floats against the engine's coordinate limit, stopping at the first one outside
// it. `text` is only for the message, so it should be the value as the user typed it. A count of 0
// passes.
bool ObjectRecordOptions::CheckInWorld(const std::string& text, const float* values, uint32 count)
{
    using EngineCore::DYNInputCheck;
    for (uint32 i = 0; i < count; ++i)
        if (!DYNInputCheck::IsInWorld(values[i]))
            return ToolArguments::Refuse("'%s' lies past %g from 0, the farthest the engine's floats and physics keep working at", text.c_str(),
                                         DYNInputCheck::kMaxCoordinate);
    return true;
}

// Reads two vectors and requires min to be no greater than max on each axis by itself. Equal
// values pass, so a flat box is accepted, but "0,0,0" with "1,-1,1" is refused because of y alone.
// Both outputs are already written when the order is refused.
bool ObjectRecordOptions::ParseCorners(const std::string& minText, const std::string& maxText, EngineCore::Vector3& min, EngineCore::Vector3& max)
{
    if (!ParseVector(minText, min) || !ParseVector(maxText, max))
        return false;
    return (min.x <= max.x && min.y <= max.y && min.z <= max.z) ||
           ToolArguments::Refuse("the minimum corner %s is beyond the maximum %s", minText.c_str(), maxText.c_str());
}

// Reads a flag word given as a number, as "none", or as names joined by '+'. With the light table
// "5" and "dynamic+active" both give 0x5. The result replaces the old word and is never merged
// into it. On failure `flags` may already hold a number with refused bits, so callers must not use
// it then.
bool ObjectRecordOptions::ParseFlags(const std::string& text, const ToolArguments::NamedValue* names, size_t count, uint32& flags)
{
    uint32 known = 0;
    for (size_t i = 0; i < count; ++i)
        known |= names[i].iValue;
    // The number is tried first, so a name that also read as a number could never be reached. Bits
    // outside the table are refused and not masked away.
    if (ToolArguments::ParseNumber(text, flags))
        return !(flags & ~known) || ToolArguments::Refuse("'%s' holds bits beyond 0x%x, the flags the engine reads", text.c_str(), known);
    if (text == "none")
        return flags = 0, true;
    // ForEachItem would let both cases through: empty text yields no items and would give 0, and
    // the '+' at the end of "dynamic+" would be dropped in silence.
    if (text.empty() || text.back() == '+')
        return ToolArguments::Refuse("'%s' is not a number or flag names joined by '+'", text.c_str());
    // The bits gather in a local word, so one unknown name leaves the caller's flags as they were.
    // The order of names does not matter, and repeating one changes nothing.
    uint32 word = 0;
    const bool named = ForEachItem(text, '+', [names, count, &word](const std::string& name) {
        uint32 bit = 0;
        // The comma operator turns the result into true whatever the bits are; FindNamed alone
        // decides whether the name is accepted.
        return ToolArguments::FindNamed(names, count, name, bit) && (word |= bit, true);
    });
    return named && (flags = word, true);
}

// Reads three angles in degrees and turns them into a quaternion; text that is refused leaves
// `rotation` unchanged.
bool ObjectRecordOptions::ParseRotation(const std::string& value, EngineCore::Quaternion& rotation)
{
    EngineCore::Vector3 degrees;
    if (!ParseVector(value, degrees))
        return false;
    // SetEuler's result is not final. Changing the sign of w alone gives the opposite turn, so
    // leaving out the step below would make objects rotate the other way from a script that uses
    // the same angles.
    rotation.SetEuler(degrees.x * kRadiansPerDegree, degrees.y * kRadiansPerDegree, degrees.z * kRadiansPerDegree);
    // The rotation a script's object.setRotation gives for the same angles.
    rotation.w = -rotation.w;
    return true;
}

// Compares the option with each known name and lets the matching parser act on the object at once.
// False stands both for a refused value and for an unknown option, and no message is set here for
// the latter. An option added here needs its entry in GetUsage too.
bool ObjectRecordOptions::Apply(const std::string& option, const std::string& value, ObjectRecordDescription& object)
{
    // A range serves as a bit check because the limit, 0x3FF in the usage text, has all its low
    // bits set: no number up to it can hold a bit outside it.
    if (option == "--type")
        return ToolArguments::ParseNumber(value, object.iTypeFlags, uint32(0), EngineCore::Object::kTypeAll);
    if (option == "--id")
        return ToolArguments::ParseNumber(value, object.iID);
    if (option == "--state")
        return ToolArguments::ParseNumber(value, object.iStateFlags);
    if (option == "--object-model")
        return ToolArguments::ParseName(value, object.sModelName);
    // The engine marks a transform that has been placed: so does the tool.
    if (option == "--translation")
        return ParsePosition(value, object.oTranslation) && (object.iTransformFlags |= EngineCore::Transform::kFlagTranslation, true);
    if (option == "--rotation")
        return ApplyRotation(value, object);
    if (option == "--camera")
        return ParseCamera(value, object);
    // Whole strings are compared, so "--camera" above does not catch this longer name, and the
    // order of the tests is free.
    if (option == "--camera-effects")
        return ParseCameraEffects(value, object);
    if (option == "--light")
        return ParseLight(value, object);
    if (option == "--projector")
        return ParseProjector(value, object);
    if (option == "--reflector")
        return ParseReflector(value, object);
    if (option == "--shape")
        return ParseShape(value, object);
    if (option == "--sensor")
        return ParseSensor(value, object);
    if (option == "--sensor-box")
        return ParseSensorBox(value, object);
    if (option == "--body")
        return ParseBody(value, object);
    if (option == "--collider")
    {
        uint32 flags = 0;
        using EngineCore::ObjectColliderAttributes;
        // The upper limit is both flags together, 1 | 2 = 3, so either flag or the two combined
        // pass and 4 is refused.
        return ToolArguments::ParseNumber(value, flags, uint32(0),
                                          ObjectColliderAttributes::kFlagDisabledWhenObjectInactive | ObjectColliderAttributes::kFlagAlwaysDisabled) &&
               object.AddCollider(flags);
    }
    // There is no "off": an object without the option simply has no controller, and any other word
    // is refused by name.
    if (option == "--navigation")
        return (value == "on" || ToolArguments::Refuse("it takes only 'on'")) && (object.AddNavigation(), true);
    if (option == "--particles")
        return ParseParticles(value, object);
    if (option == "--trail")
        return ParseTrail(value, object);
    if (option == "--occluder")
        return ParseOccluder(value, object);
    if (option == "--sounds")
        return ParseSounds(value, object);
    // A scratch name for --ai-model; the parsers called above and below keep their own.
    EngineCore::String name;
    // Each use adds one more model, and the --ai-value options that follow go to it until the next
    // --ai-model.
    if (option == "--ai-model")
        return ToolArguments::ParseName(value, name) && (object.AddAIModel(name.GetBuffer()), true);
    if (option == "--ai-value")
        return ParseAIValue(value, object);
    if (option == "--resource")
        return ParseResource(value, object);
    // Reached only when no name matched.
    return false;
}

// Returns the help text for the options Apply knows, as a string literal that stays valid for the
// whole run. Its ranges, defaults, flag names and version numbers are typed in by hand, so
// changing a constant, a flag table or a version table used above does not change them here; both
// must be edited together.
const char* ObjectRecordOptions::GetUsage()
{
    // The adjacent literals join into one string, so each line needs its own "\n", and
    // continuation lines carry their indentation as spaces inside the quotes.
    return "  --type BITS              type bits, 0 to 0x3FF (before record version 8 the old kind number); a bit\n"
           "                           whose kind has no empty form needs its option (--light, --camera...)\n"
           "  --id N                   the object's ID\n"
           "  --state BITS             state bits, the whole word (default 1: visible; 0 writes the object hidden)\n"
           "  --object-model NAME      the name of the model the object is an instance of; the record holds the\n"
           "                           object's own content, given by the options here (the model's is not copied)\n"
           "  --translation X,Y,Z      the object's translation (each within 1e8 of 0)\n"
           "  --rotation X,Y,Z         the object's rotation: angles in degrees about y, then z, then x\n"
           "  --camera FOV,NEAR,FAR    camera attributes: field of view (the vertical half-angle) in degrees,\n"
           "                           above 0 and below 90, near distance above 0 and far beyond it\n"
           "                           (records of version 39 and later)\n"
           "  --camera-effects KEY=VALUE[,KEY=VALUE]...  the camera's (give --camera first) render-map NAME and\n"
           "                           effects: motion-blur, depth-blur, velocity-blur, distortion,\n"
           "                           distortion-amplitude (each 0 to 1), focus-min, focus-max (the depth blur's\n"
           "                           focus range, 0 to 9999), distortion-frequency, distortion-tiling\n"
           "  --light KIND:RRGGBBAA[:FLAGS[:CLIPMASK[:E1,E2,E3]]]  light attributes (kind 1 point, 2 directional),\n"
           "                           which make the object a light; FLAGS default to 5, dynamic (0x1) and switched\n"
           "                           on (0x4), the light the renderer uses; a number or names joined by '+':\n"
           "                           dynamic, shadows, active, parent-only, below-parent, extra-values,\n"
           "                           no-objects, no-boxes, ignore-normals, squared-falloff, subtractive (none:\n"
           "                           0; records before version 18 need active); CLIPMASK the objects it lights\n"
           "                           (1 to 0xFFFF, default 1; other than 1 from record version 45); with flag\n"
           "                           0x20 (extra-values, not with dynamic) its three extra values (default\n"
           "                           1,0.3,0.01)\n"
           "  --projector KEY=VALUE[,KEY=VALUE]...  projector attributes, which make the object a projector:\n"
           "                           flags (a number or names joined by '+': orthographic, parent-only,\n"
           "                           below-parent, no-objects, no-terrain), near (at least 0.001), far (beyond\n"
           "                           near), aspect (above 0), fov (radians, 0.001 to 2 pi), size (orthographic,\n"
           "                           above 0), color RRGGBBAA, mode, map KIND:NAME (kind 1 texture, 2 texture clip,\n"
           "                           3 render map, 4 movie, 5 pixel map), clip-mask (1 to 0xFFFF, record version\n"
           "                           47 on); records of version 38 and later\n"
           "  --reflector KEY=VALUE[,KEY=VALUE]...  reflector attributes: reflection-far, refraction-far,\n"
           "                           reflection-clear, refraction-clear, reflection-fog, refraction-fog (colours\n"
           "                           RRGGBBAA), reflection-fog-density, refraction-fog-density, reflection-map NAME,\n"
           "                           refraction-map NAME, flags (0 to 15), reflection-fog-level,\n"
           "                           refraction-fog-level; the refraction map from record version 28, the\n"
           "                           refraction distance, colours and fog densities from 32, flags and levels from 34\n"
           "  --shape KEY=VALUE[,KEY=VALUE]...  shape attributes, a mesh instance: mesh NAME (required), material\n"
           "                           NAME for each subset in turn (empty: none), lightmap-uvs U/V/U/V... for\n"
           "                           each subset in turn (empty: none), vertex-colors RRGGBBAA/RRGGBBAA... (one\n"
           "                           a vertex) for each subset in turn (empty: none), options, opacity (0-255), light-mask,\n"
           "                           projector-mask; e.g. mesh=Crate,material=Wood,material=Metal\n"
           "                           (records of version 23 and later)\n"
           "  --sensor ID:X,Y,Z:RADIUS[:CATEGORY:MASK]  a sphere sensor (radius not negative), its category and mask bits 1 unless\n"
           "                           given (repeatable; records of version 50 and later)\n"
           "  --sensor-box ID:X,Y,Z:X,Y,Z[:CATEGORY:MASK]  a box sensor from its minimum to its maximum corner\n"
           "                           (repeatable, in order with --sensor; records of version 50 and later)\n"
           "  --body SHAPE:X,Y,Z:MASS[:STATE]  a rigid body: shape 1 sphere (X the radius), 2 box (sizes) or 3\n"
           "                           capsule (radius, length, axis; sizes up to 1e8), its mass, and its state\n"
           "                           word (default 0x28: rotations 0x8 and gravity 0x20 on, as the engine\n"
           "                           starts a body; add dynamics 0x2 and collisions 0x4 for a body that falls\n"
           "                           and lands: 0x2E)\n"
           "  --collider FLAGS         a collider made from the object's shape (give it --shape too): flags 0\n"
           "                           always on, 1 off while the object is inactive, 2 always off. It makes the\n"
           "                           mesh part of the scene's static geometry: surfaces bodies land on and rays\n"
           "                           (scene.getFirstHitCollider) hit, which no body pushes (they move only with\n"
           "                           their object): the ground, walls, furniture; what falls or is pushed takes --body\n"
           "  --navigation on          a navigation controller\n"
           "  --particles SYSTEM[:X,Y,Z]  a particle emitter of the named system (qelsfx particles), placed in\n"
           "                           the object's space (repeatable, 255 at most; the object gets sfx attributes); a\n"
           "                           cone, disc, ring or line emitter throws its particles about the object's -z\n"
           "  --trail TRAIL[:X,Y,Z:X,Y,Z]  a ribbon of the named trail (qelsfx trail) left between two anchors\n"
           "                           in the object's space, by default (0,0,0) and (0,0,-1) (repeatable, 255 at most;\n"
           "                           records of version 25 and later)\n"
           "  --occluder X,Y,Z/X,Y,Z/X,Y,Z  an occluder triangle in the object's space (repeatable)\n"
           "  --sounds KEY=VALUE[,KEY=VALUE]...  a sound controller: bank NAME (required; a sound bank, qelsoundbank),\n"
           "                           spatialization on|off, doppler on|off (default off), reference DISTANCE,\n"
           "                           rolloff FACTOR (default 1; neither below 0); all but the bank from record\n"
           "                           version 42; e.g. bank=Chimes,spatialization=on\n"
           "  --ai-model NAME          an AI model the object runs (repeatable, in order)\n"
           "  --ai-value VAR=TYPE[:VALUE]  an initial value of the last AI model's instance, as model.txt declares\n"
           "                           one (qelai): TYPE number, string, boolean (true, false), table (elements\n"
           "                           separated by ','), xml (XML text), or nil, object, hashtable (no value);\n"
           "                           e.g. hp=number:3, path=table:1,{2,nil},\"a, b\" (repeatable, each variable\n"
           "                           once, 255 at most)\n"
           "  --resource KIND:NAME     a resource the object references (repeatable; KIND 1 to 24 but 7)\n";
}
}
