/*
 * Turns option and value pairs into settings on one GFXMaterial and saves it. Apply looks the
 * option up group by group and either calls a setter directly or hands over to SetMap, SetWave or
 * SetModifier; the tables at the top translate the words a value may hold into engine numbers.
 * Values are parsed before the material is touched, so a refused value changes nothing. Maps are
 * stored as resources that carry only a type and a name. Options act in the order given, and a
 * later one can overwrite an earlier one; Save makes the one check that needs the finished
 * material.
 */
#include "Tools/Material/MaterialDocument.h"

#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterialMaps.h"
#include "Tools/Common/ToolArguments.h"
#include "Tools/Material/MaterialMapName.h"

#include <cstdlib>
#include <cstring>

namespace Quorin::Tools
{
using namespace EngineCore;

namespace
{
using Named = ToolArguments::NamedValue;

// The switches `--flag` and `--no-flag` take: a bit of the first (0) or second (1) flags word.
struct Switch
{
    const char* pName;
    uint8 iWord;
    uint32 iBit;
};
// ApplySwitch searches these rows from the top and lists the names in the same order when none
// matches, so a new switch needs only a row here.
constexpr Switch kSwitches[] = {{"dynamic-lighting", 0, GFXMaterial::kFlagDynamicLighting},
                                {"cel-shading", 0, GFXMaterial::kFlagCelShading},
                                {"depth-write", 0, GFXMaterial::kFlagDepthWrite},
                                {"additive", 0, GFXMaterial::kFlagAdditive},
                                {"two-sided", 0, GFXMaterial::kFlagTwoSided},
                                {"bit10", 0, GFXMaterial::kFlagBit10},
                                {"baked-lighting", 0, GFXMaterial::kFlagBakedLighting},
                                {"casts-shadows", 0, GFXMaterial::kFlagBit13},
                                {"receives-shadows", 0, GFXMaterial::kFlagBit14},
                                {"program-lighting", 0, GFXMaterial::kFlagProgramLighting},
                                {"normal-map-base-uv", 0, GFXMaterial::kFlagBit23},
                                {"specular-map-base-uv", 0, GFXMaterial::kFlagBit24},
                                {"always-blended", 0, GFXMaterial::kFlagAlwaysBlended},
                                {"bit31", 0, GFXMaterial::kFlagBit31},
                                {"vertex-alpha", 1, GFXMaterial::kFlag2AlwaysBlended},
                                {"alpha-threshold", 1, GFXMaterial::kFlag2OpacityThreshold},
                                {"depth-test", 1, GFXMaterial::kFlag2DepthTest},
                                {"effect-map0-without-resource", 1, GFXMaterial::kFlag2EffectMap0NoResource}};

// The numbers are GFXMapKind values widened to uint32 for FindNamed; SetMap casts them back, so
// each entry must stay a real GFXMapKind.
constexpr Named kMapKinds[] = {{"texture", uint32(GFXMapKind::kTexture)},
                               {"clip", uint32(GFXMapKind::kTextureClip)},
                               {"render-map", uint32(GFXMapKind::kRenderMap)},
                               {"pixel-map", uint32(GFXMapKind::kPixelMap)},
                               {"movie", uint32(GFXMapKind::kMovie)}};
// SetWave narrows the number to uint8 when it stores it as the waveform's kind.
constexpr Named kWaveKinds[] = {{"constant", Waveform::kKindConstant}, {"sine", Waveform::kKindSine},
                                 {"triangle", Waveform::kKindTriangle}, {"square", Waveform::kKindSquare},
                                 {"sawtooth", Waveform::kKindSawtooth}, {"inverse-sawtooth", Waveform::kKindInverseSawtooth},
                                 {"sine-product", Waveform::kKindSineProduct}};
// The waves of a modifier, by name, and the animated-component bit each switches on (none for the rotation).
struct WavePart
{
    const char* pName;
    // A pointer to member, so that one table row can pick the same waveform out of the modifier of
    // either effect map.
    Waveform GFXMaterial::TexCoordModifier::*pWave;
    uint8 iAnimated;
};
constexpr WavePart kWaveParts[] = {{"offset-u", &GFXMaterial::TexCoordModifier::oOffsetU, GFXMaterial::TexCoordModifier::kAnimatedOffsetU},
                                   {"offset-v", &GFXMaterial::TexCoordModifier::oOffsetV, GFXMaterial::TexCoordModifier::kAnimatedOffsetV},
                                   {"scale-u", &GFXMaterial::TexCoordModifier::oScaleU, GFXMaterial::TexCoordModifier::kAnimatedScaleU},
                                   {"scale-v", &GFXMaterial::TexCoordModifier::oScaleV, GFXMaterial::TexCoordModifier::kAnimatedScaleV},
                                   {"rotation", &GFXMaterial::TexCoordModifier::oRotation, 0}};
// The highest mode --generation0 and --generation1 accept, inclusive.
constexpr uint8 kLastGenerationMode = 8;
constexpr Named kAddressing[] = {{"wrap", 0}, {"clamp", 1}, {"mirror", 2}};
constexpr Named kFiltering[] = {{"nearest", 0}, {"bilinear", 1}, {"trilinear", 2}, {"nearest-flat", 3}, {"bilinear-flat", 4}};

// Reads "0.5,-1" as u 0.5 and v -1. When the second number fails, u may already have been written,
// so callers must use neither unless the result is true.
bool ParsePair(const std::string& text, float& u, float& v)
{
    std::string left, right;
    return ToolArguments::Split(text, ',', left, right) && ToolArguments::ParseNumber(left, u) && ToolArguments::ParseNumber(right, v);
}

// Sets or clears one named bit. The list of names grows during the search, so that after a miss it
// holds the whole table for the message.
bool ApplySwitch(GFXMaterial& material, const std::string& name, bool on)
{
    std::string words;
    for (const Switch& entry : kSwitches)
    {
        if (name == entry.pName)
        {
            // The two flags words have separate setters, and the same bit value means something
            // different in each.
            if (entry.iWord)
                material.SetFlags2(entry.iBit, on);
            else
                material.SetFlags(entry.iBit, on);
            return true;
        }
        // The std::string conversion is needed: without it this would add two character pointers,
        // which does not compile.
        words += (words.empty() ? "" : ", ") + std::string(entry.pName);
    }
    return ToolArguments::Refuse("'%s' is none of: %s", name.c_str(), words.c_str());
}
}

MaterialDocument::MaterialDocument()
{
    oFactory.SetCreateFunction(GFXMaterial::kResourceType, &GFXMaterial::Create);
    pMaterial = static_cast<GFXMaterial*>(oFactory.CreateResource(GFXMaterial::kResourceType, "material", String(), false));
}

MaterialDocument::~MaterialDocument()
{
    // The factory is a member and is destroyed after this body, so the material is released while
    // the factory still exists.
    pMaterial->Release();
}

// The first matching option decides the result, and nothing after it is looked at. An unknown
// option falls through to the end and returns false with no message from here.
bool MaterialDocument::Apply(const std::string& option, const std::string& value)
{
    GFXMaterial& m = *pMaterial;
    uint32 number = 0;
    uint8 byte = 0;
    float real = 0.0f;
    struct ColorOption
    {
        const char* pName;
        void (GFXMaterial::*pfnSet)(uint32);
    };
    // The setter runs only when the color parses. It returns nothing, so the comma expression
    // supplies the true that Apply reports.
    for (const ColorOption& entry : {ColorOption{"--emissive", &GFXMaterial::SetEmissive}, ColorOption{"--ambient", &GFXMaterial::SetAmbient},
                                     ColorOption{"--diffuse", &GFXMaterial::SetDiffuse}, ColorOption{"--specular", &GFXMaterial::SetSpecular},
                                     ColorOption{"--fresnel", &GFXMaterial::SetFresnel}})
        if (option == entry.pName)
            return ToolArguments::ParseColor(value, number) && ((m.*entry.pfnSet)(number), true);
    // Each byte with the values the device reads: combine modes 0 to 11, blending modes 0 to 7.
    struct ByteOption
    {
        const char* pName;
        void (GFXMaterial::*pfnSet)(uint8);
        // The largest value accepted, inclusive: --combine takes 11 and refuses 12.
        uint8 iMost;
    };
    for (const ByteOption& entry : {ByteOption{"--opacity", &GFXMaterial::SetOpacity, 255}, ByteOption{"--shininess", &GFXMaterial::SetShininess, 255},
                                    ByteOption{"--opacity-threshold", &GFXMaterial::SetOpacityThreshold, 255},
                                    ByteOption{"--combine", &GFXMaterial::SetEffectMap1CombineMode, 11},
                                    ByteOption{"--blending", &GFXMaterial::SetBlendingMode, 7},
                                    ByteOption{"--surface-id", &GFXMaterial::SetCollisionSurfaceID, 255}})
        if (option == entry.pName)
            return ToolArguments::ParseNumber(value, byte, uint8(0), entry.iMost) && ((m.*entry.pfnSet)(byte), true);
    // Addressing and filtering numbers come from the tables above, where the largest is 4, so
    // narrowing them to a byte loses nothing.
    if (option == "--addressing")
        return ToolArguments::FindNamed(kAddressing, value, number) && (m.SetModeByte1(uint8(number)), true);
    if (option == "--filtering")
        return ToolArguments::FindNamed(kFiltering, value, number) && (m.SetModeByte2(uint8(number)), true);
    // A factor blending effect map 1 over map 0: its overrides are clamped to 0..1 as well.
    if (option == "--effect-intensity")
        return ToolArguments::ParseNumber(value, real, 0.0f, 1.0f) && (m.SetEffectIntensity(real), true);
    // A map 0 without a resource writes no texture name and shows none of another kind.
    const Resource* map0 = m.GetMap(GFXMaterial::kEffectMap0);
    // SetMap refuses the opposite order, so a named effect map 0 and this flag exclude each other
    // whichever comes first. Only setting the flag is stopped; --no-flag passes.
    if (option == "--flag" && value == "effect-map0-without-resource" && map0)
        return ToolArguments::Refuse("effect map 0 names '%s', which a map without a resource drops", map0->GetName().GetBuffer());
    if (option == "--flag" || option == "--no-flag")
        return ApplySwitch(m, value, option == "--flag");
    // The position in this list is the number SetMap casts to GFXMaterial::Map, so the order must
    // match that enum and the list must hold at least kMapCount names.
    const char* const maps[] = {"--effect-map0", "--effect-map1", "--normal-map", "--specular-map"};
    for (uint32 map = 0; map < GFXMaterial::kMapCount; ++map)
        if (option == maps[map])
            return SetMap(map, value);
    // The mode fills two flag bits, hence the range 0 to 3.
    if (option == "--alpha-mode")
        return ToolArguments::ParseNumber(value, byte, uint8(0), uint8(3)) && (m.SetFlagBits28To29(byte), true);
    // Only the two effect maps have a texture-coordinate modifier, so the loop stops at 2 rather
    // than at kMapCount.
    for (uint32 map = 0; map < 2; ++map)
    {
        // The number is parsed first, so a bad one creates no modifier. The first Modifier call
        // makes the modifier or fails; the second fetches the one that now exists.
        if (option == (map ? "--generation1" : "--generation0"))
            return ToolArguments::ParseNumber(value, byte, uint8(0), kLastGenerationMode) &&
                   (Modifier(map) || ToolArguments::Refuse("not enough memory for the map's modifier")) && (Modifier(map)->iGenerationMode = byte, true);
        if (option == (map ? "--wave1" : "--wave0"))
            return SetWave(map, value);
        if (option == (map ? "--scroll1" : "--scroll0"))
            return SetModifier(map, true, value);
        if (option == (map ? "--scale1" : "--scale0"))
            return SetModifier(map, false, value);
    }
    return false;
}

// Takes KIND:NAME, so "texture:stone" becomes the kind kTexture and the name "stone". The kind
// must be known, the name must pass the resource name check and the slot must accept the kind
// before anything is stored.
bool MaterialDocument::SetMap(uint32 map, const std::string& value)
{
    std::string kindName, name;
    uint32 kind = 0;
    if (!ToolArguments::Split(value, ':', kindName, name) || !ToolArguments::FindNamed(kMapKinds, kindName, kind) || !ToolArguments::CheckResourceName(name))
        return false;
    const GFXMaterialMaps::KindBit* entry = GFXMaterialMaps::Find(map, GFXMapKind(kind));
    if (!entry)
        return ToolArguments::Refuse("this map cannot be a %s", kindName.c_str());
    // The other half of the exclusion in Apply: the flag was set before the map was named.
    if (map == GFXMaterial::kEffectMap0 && (pMaterial->GetFlags2() & GFXMaterial::kFlag2EffectMap0NoResource))
        return ToolArguments::Refuse("effect map 0 was given as one without a resource (--flag effect-map0-without-resource)");
    MaterialMapName* named = new (QUORIN_HERE) MaterialMapName(entry->iType, name.c_str());
    pMaterial->SetMap(GFXMaterial::Map(map), GFXMapKind(kind), named);
    // Drops the reference held since construction; from here the object lives only as long as the
    // material holds it.
    named->Release();
    // Success is read back from the slot. The pointer is only compared, not followed, because the
    // release above may have deleted an object the material did not keep.
    return pMaterial->GetMap(GFXMaterial::Map(map)) == named || ToolArguments::Refuse("not enough memory for the map");
}

// Any nonzero map means effect map 1. Callers must handle null, which comes back when the modifier
// cannot be created.
GFXMaterial::TexCoordModifier* MaterialDocument::Modifier(uint32 map)
{
    if (!(map ? pMaterial->CreateEffectMap1Modifier() : pMaterial->CreateEffectMap0Modifier()))
        return nullptr;
    return map ? pMaterial->GetEffectMap1Modifier() : pMaterial->GetEffectMap0Modifier();
}

// Takes PART=KIND:BASE:AMPLITUDE:PHASE:FREQUENCY. "offset-u=sine:0:0.5:0:2" splits into the part
// "offset-u", the kind "sine" and the numbers 0, 0.5, 0 and 2, so offset U gets base 0, amplitude
// 0.5, phase 0 and frequency 2. Exactly four numbers are required.
bool MaterialDocument::SetWave(uint32 map, const std::string& value)
{
    std::string part, rest;
    uint32 kind = 0;
    float numbers[4];
    if (!ToolArguments::Split(value, '=', part, rest))
        return false;
    std::string kindName, list;
    if (!ToolArguments::Split(rest, ':', kindName, list) || !ToolArguments::FindNamed(kWaveKinds, kindName, kind) ||
        !ToolArguments::ParseExactNumbers(list, ':', numbers, 4))
        return false;
    for (const WavePart& entry : kWaveParts)
        if (part == entry.pName)
        {
            // Made only once the part is known, so a misspelled part does not leave an unused
            // modifier in the material.
            GFXMaterial::TexCoordModifier* modifier = Modifier(map);
            if (!modifier)
                return ToolArguments::Refuse("not enough memory for the map's modifier");
            Waveform& wave = modifier->*entry.pWave;
            // Starts from a default waveform, so nothing of an earlier wave or scroll on this part
            // remains.
            wave = Waveform();
            wave.iKind = uint8(kind);
            wave.fBase = numbers[0];
            wave.fAmplitude = numbers[1];
            wave.fPhase = numbers[2];
            wave.fFrequency = numbers[3];
            // Bits are added and not replaced, so parts set by earlier options stay animated. For
            // the rotation this adds 0 and changes nothing.
            modifier->iAnimatedComponents |= entry.iAnimated;
            return true;
        }
    return ToolArguments::Refuse("'%s' is none of: offset-u, offset-v, scale-u, scale-v, rotation", part.c_str());
}

// Handles both --scroll and --scale, since each is a U,V pair on the same modifier; `scroll` picks
// which waveforms the pair goes to.
bool MaterialDocument::SetModifier(uint32 map, bool scroll, const std::string& value)
{
    float u = 0.0f, v = 0.0f;
    if (!ParsePair(value, u, v))
        return false;
    GFXMaterial::TexCoordModifier* made = Modifier(map);
    if (!made)
        return ToolArguments::Refuse("not enough memory for the map's modifier");
    GFXMaterial::TexCoordModifier& modifier = *made;
    if (!scroll)
    {
        // The device applies a scale only where its component is switched on.
        modifier.oScaleU.fBase = u;
        // Only the base changes here. A wave given earlier for the scale keeps its kind,
        // amplitude, phase and frequency around the new base.
        modifier.oScaleV.fBase = v;
        modifier.iAnimatedComponents |= GFXMaterial::TexCoordModifier::kAnimatedScaleU | GFXMaterial::TexCoordModifier::kAnimatedScaleV;
        return true;
    }
    // A sawtooth of amplitude 1 and frequency `speed` moves the offset by `speed` a second.
    const float speeds[2] = {u, v};
    // Lets one loop serve both axes: index 0 is U and index 1 is V, in step with `speeds`.
    Waveform* offsets[2] = {&modifier.oOffsetU, &modifier.oOffsetV};
    for (uint32 axis = 0; axis < 2; ++axis)
    {
        Waveform& wave = *offsets[axis];
        // Reset before the zero test, so a speed of 0 also removes an earlier wave from that
        // offset. With "0.25,0", U becomes a sawtooth of frequency 0.25, one whole unit every four
        // seconds, while V stays a default waveform.
        wave = Waveform();
        if (speeds[axis] == 0.0f)
            continue;
        wave.iKind = Waveform::kKindSawtooth;
        wave.fAmplitude = 1.0f;
        wave.fFrequency = speeds[axis];
        // Switches on just the axis that moves; bits set by other options are kept.
        modifier.iAnimatedComponents |= axis ? GFXMaterial::TexCoordModifier::kAnimatedOffsetV : GFXMaterial::TexCoordModifier::kAnimatedOffsetU;
    }
    return true;
}

bool MaterialDocument::Save(const std::string& path)
{
    // Mode 3 mixes effect map 1 over effect map 0 by the vertices' alpha: without both it mixes nothing.
    constexpr uint8 kCombineByVertexAlpha = 3;
    // Tested here and not in Apply, because the maps may be given after --combine. It only warns:
    // the material is still written, and the result depends on the write alone.
    if (pMaterial->GetEffectMap1CombineMode() == kCombineByVertexAlpha &&
        (pMaterial->GetMapKind(GFXMaterial::kEffectMap0) == GFXMapKind::kNone || pMaterial->GetMapKind(GFXMaterial::kEffectMap1) == GFXMapKind::kNone))
        Log::Warning(LogCategory::kExport, "--combine 3 mixes effect map 1 over effect map 0 by the vertices' alpha: without both --effect-map0 and "
                                           "--effect-map1 it mixes nothing");
    if (pMaterial->Save(path.c_str()))
        return true;
    Log::WarningF(LogCategory::kLoadSave, "Cannot write material file '%s'", path.c_str());
    return false;
}
}
