#include "Tools/Sfx/SfxDocument.h"

#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrail.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "Tools/Common/ToolArguments.h"

#include <algorithm>
#include <limits>
#include <variant>

namespace Quorin::Tools
{
using namespace EngineCore;

namespace
{
using Settings = GFXParticleSystemSettings;

using Named = ToolArguments::NamedValue;

constexpr Named kParticleFlags[] = {{"additive", Settings::kFlagAdditive},
                                    {"local-space", Settings::kFlagLocalSpace},
                                    {"auto-start", Settings::kFlagAutoStart},
                                    {"terrain-collisions", Settings::kFlagTerrainCollisions},
                                    {"fixed-axis", Settings::kFlagFixedAxis},
                                    {"collider-collisions", Settings::kFlagColliderCollisions},
                                    {"die-on-collision", Settings::kFlagDieOnCollision},
                                    {"main-thread", Settings::kFlagMainThread},
                                    {"velocity-aligned", Settings::kFlagVelocityAligned},
                                    {"ambient-color", Settings::kFlagAmbientColor},
                                    {"stretch", Settings::kFlagStretch},
                                    {"animation-in-seconds", Settings::kFlagAnimationInSeconds},
                                    {"emission-duration", Settings::kFlagEmissionDuration},
                                    {"random-rotation", Settings::kFlagRandomRotation},
                                    {"sleep", Settings::kFlagSleep},
                                    {"depth-test", Settings::kFlagDepthTest}};
constexpr Named kTrailFlags[] = {{"additive", GFXPolygonTrail::kFlagAdditive},
                                 {"texture-over-ring", GFXPolygonTrail::kFlagTextureOverRing},
                                 {"emit-at-once", GFXPolygonTrail::kFlagEmitAtOnce}};
constexpr Named kShapes[] = {{"point", Settings::kShapePoint}, {"cone", Settings::kShapeCone},     {"disc", Settings::kShapeDisc},
                             {"ring", Settings::kShapeRing},   {"sphere", Settings::kShapeSphere}, {"line", Settings::kShapeLine}};

// A number option of a particle system and the member it sets; the member's type bounds the value.
struct NumberOption
{
    const char* pName;
    std::variant<uint8 Settings::*, int8 Settings::*, uint16 Settings::*, float Settings::*> pField;
};
constexpr NumberOption kParticleNumbers[] = {{"--limit", &Settings::iParticleLimit},
                                             {"--burst", &Settings::iInitialBurst},
                                             {"--rate", &Settings::iEmissionRate},
                                             {"--speed", &Settings::iSpeed},
                                             {"--speed-variation", &Settings::iSpeedVariation},
                                             {"--life", &Settings::iLife},
                                             {"--life-variation", &Settings::iLifeVariation},
                                             {"--gravity", &Settings::iGravity},
                                             {"--gravity-variation", &Settings::iGravityVariation},
                                             {"--drag", &Settings::iDrag},
                                             {"--rotation-speed", &Settings::iRotationSpeed},
                                             {"--rotation-variation", &Settings::iRotationVariation},
                                             {"--size-variation", &Settings::iSizeVariation},
                                             {"--force-variation", &Settings::iForceVariation},
                                             {"--atlas-columns", &Settings::iDrawByte1},
                                             {"--atlas-rows", &Settings::iDrawByte2},
                                             {"--extra-byte1", &Settings::iExtraByte1},
                                             {"--extra-byte2", &Settings::iExtraByte2},
                                             {"--sleep-delay", &Settings::fSleepDelay},
                                             {"--angle", &Settings::fEmitterAngle},
                                             {"--radius", &Settings::fEmitterRadius},
                                             {"--extra-value", &Settings::fEmitterExtraValue},
                                             {"--fade-distance", &Settings::fDrawValue1},
                                             {"--atlas-rate", &Settings::fDrawValue2},
                                             {"--aspect", &Settings::fDrawValue3},
                                             {"--max-stretch", &Settings::fDrawValue4},
                                             {"--start-delay", &Settings::fStartDelay},
                                             {"--emission-duration", &Settings::fEmissionDuration},
                                             {"--speed-scale", &Settings::fSpeedScale},
                                             {"--size-scale", &Settings::fSizeScale}};

// "--flags BITS" sets the whole word; "--flag NAME" and "--no-flag NAME" one bit of `table`.
template <size_t Count>
bool ApplyFlags(const Named (&table)[Count], const std::string& option, const std::string& value, uint32& flags)
{
    uint32 bit = 0, known = 0;
    for (const Named& named : table)
        known |= named.iValue;
    if (option == "--flags")
        return ToolArguments::ParseNumber(value, bit) &&
               ((bit & ~known) == 0 || ToolArguments::Refuse("bits 0x%X are none of the flags (0x%X)", bit & ~known, known)) && (flags = bit, true);
    if ((option != "--flag" && option != "--no-flag") || !ToolArguments::FindNamed(table, value, bit))
        return false;
    flags = option == "--flag" ? flags | bit : flags & ~bit;
    return true;
}

// Exactly `count` comma-separated RRGGBBAA colours.
bool ParseColors(const std::string& text, uint32* colors, uint32 count)
{
    std::string rest = text, one;
    for (uint32 i = 0; i < count; ++i)
    {
        if (i + 1 == count)
            one = rest;
        else if (!ToolArguments::Split(rest, ',', one, rest))
            return false;
        if (!ToolArguments::ParseColor(one, colors[i]))
            return false;
    }
    return true;
}

// Exactly `count` comma-separated real numbers.
bool ParseReals(const std::string& text, float* values, uint32 count) { return ToolArguments::ParseExactNumbers(text, ',', values, count); }

// A time that must pass: above 0.
bool ParseDuration(const std::string& text, float& seconds)
{
    return ToolArguments::ParseNumber(text, seconds, 0.000001f, std::numeric_limits<float>::max());
}
}

SfxDocument::SfxDocument(Kind kind) : eKind(kind)
{
    oFactory.SetCreateFunction(GFXTexture::kResourceType, &GFXTexture::Allocate);
    oFactory.SetCreateFunction(GFXParticleSystem::kResourceType, &GFXParticleSystem::Create);
    oFactory.SetCreateFunction(GFXPolygonTrail::kResourceType, &GFXPolygonTrail::Create);
    pResource = oFactory.CreateResource(kind == kParticleSystem ? GFXParticleSystem::kResourceType : GFXPolygonTrail::kResourceType, "sfx", String(), false);
}

SfxDocument::~SfxDocument()
{
    if (pResource)
        pResource->Release();
}

bool SfxDocument::Apply(const std::string& option, const std::string& value)
{
    if (!pResource)
        return ToolArguments::Refuse("not enough memory for the effect");
    if (option == "--texture")
        return ToolArguments::CheckResourceName(value) && (SetTexture(value) || ToolArguments::Refuse("not enough memory for the texture"));
    return eKind == kParticleSystem ? ApplyParticles(option, value) : ApplyTrail(option, value);
}

bool SfxDocument::ApplyParticles(const std::string& option, const std::string& value)
{
    Settings& s = *static_cast<GFXParticleSystem*>(pResource);
    uint32 number = 0;
    for (const NumberOption& entry : kParticleNumbers)
        if (option == entry.pName)
            return std::visit([&](auto field) { return ToolArguments::ParseNumber(value, s.*field); }, entry.pField);
    if (option == "--shape")
        return ToolArguments::FindNamed(kShapes, value, number) && (s.iEmitterShape = uint8(number), true);
    if (option == "--keys")
    {
        std::string first, second;
        uint8 keys[2];
        return ToolArguments::Split(value, ',', first, second) && ToolArguments::ParseNumber(first, keys[0]) &&
               ToolArguments::ParseNumber(second, keys[1]) && (s.aKeyPositions[0] = keys[0], s.aKeyPositions[1] = keys[1], true);
    }
    if (option == "--colors")
    {
        uint32 colors[4];
        return ParseColors(value, colors, 4) && (std::copy(colors, colors + 4, s.aColors), true);
    }
    if (option == "--sizes")
    {
        float sizes[4];
        return ParseReals(value, sizes, 4) && (std::copy(sizes, sizes + 4, s.aSizes), true);
    }
    if (option == "--draw-vector")
    {
        float axis[3];
        return ParseReals(value, axis, 3) && (s.vDrawVector = Vector3(axis[0], axis[1], axis[2]), true);
    }
    return ApplyFlags(kParticleFlags, option, value, s.iFlags);
}

bool SfxDocument::ApplyTrail(const std::string& option, const std::string& value)
{
    GFXPolygonTrail& trail = *static_cast<GFXPolygonTrail*>(pResource);
    uint32 flags = trail.GetFlags();
    uint8 middle = 0;
    uint16 points = 0;
    float real = 0.0f;
    if (ApplyFlags(kTrailFlags, option, value, flags))
        return trail.SetFlags(flags), true;
    if (option == "--colors")
    {
        uint32 colors[3];
        return ParseColors(value, colors, 3) && (trail.SetColors(colors[0], colors[1], colors[2]), true);
    }
    if (option == "--middle")
        return ToolArguments::ParseNumber(value, middle) && (trail.SetMiddlePosition(middle), true);
    if (option == "--points")
        return ToolArguments::ParseNumber(value, points, uint16(2), uint16(0xFFFF)) && (trail.SetPointCount(points), true);
    if (option == "--end-width")
        return ToolArguments::ParseNumber(value, real) && (trail.SetEndWidthFactor(real), true);
    if (option == "--interval")
        return ParseDuration(value, real) && (trail.SetEmissionInterval(real), true);
    if (option == "--lifetime")
        return ParseDuration(value, real) && (trail.SetLifetime(real), true);
    return false;
}

bool SfxDocument::SetTexture(const std::string& name)
{
    Resource* texture = oFactory.CreateResource(GFXTexture::kResourceType, name.c_str(), String(), false);
    if (!texture)
        return false;
    if (eKind == kParticleSystem)
        static_cast<GFXParticleSystem*>(pResource)->SetTexture(static_cast<GFXTexture*>(texture));
    else
        static_cast<GFXPolygonTrail*>(pResource)->SetTexture(static_cast<GFXTexture*>(texture));
    texture->Release();
    return true;
}

bool SfxDocument::Save(const std::string& path)
{
    if (pResource && pResource->Save(path.c_str()))
        return true;
    Log::WarningF(LogCategory::kLoadSave, "Cannot write %s file '%s'", eKind == kParticleSystem ? "particle system" : "trail", path.c_str());
    return false;
}

const char* SfxDocument::GetUsage(Kind kind)
{
    if (kind == kPolygonTrail)
        return "  --flags BITS, --flag NAME, --no-flag NAME  additive (0x1), texture-over-ring (0x2: v runs over the\n"
               "                           whole ring), emit-at-once (0x4: points from the start)\n"
               "  --colors S,M,E           colours RRGGBBAA at a point's birth, middle and end of life\n"
               "  --middle 0..255          where the middle colour sits in a point's life (x/255; default 127)\n"
               "  --end-width F            the ribbon's width at the end of a point's life, a factor of its anchors'\n"
               "  --interval SECONDS       time between two recorded points (default 0.1)\n"
               "  --points N               points the ring holds, 2 to 65535 (default 32)\n"
               "  --lifetime SECONDS       a point's life (default 1)\n"
               "  --texture NAME           the texture drawn along the ribbon\n";
    return "  --flags BITS, --flag NAME, --no-flag NAME  additive, local-space, auto-start (default on), terrain-\n"
           "                           collisions, fixed-axis, collider-collisions, die-on-collision, main-thread,\n"
           "                           velocity-aligned, ambient-color, stretch, animation-in-seconds,\n"
           "                           emission-duration, random-rotation, sleep, depth-test (default on)\n"
           "  --shape point|cone|disc|ring|sphere|line  the emitter's shape, with --angle RADIANS and --radius R\n"
           "  --limit N                most live particles (default 128)\n"
           "  --burst, --rate 0..255   fraction (x/255) of the limit emitted at once, and every second\n"
           "  --speed, --life          initial speed (x/255 of the instance's), life in eighths of a second\n"
           "  --gravity, --drag -128..127  gravity above 0 pulls particles down (-y), below 0 lifts them\n"
           "  --speed-variation, --life-variation, --gravity-variation, --rotation-variation, --size-variation,\n"
           "  --force-variation 0..255 random reductions (x/255)\n"
           "  --rotation-speed 0..255  spin rate (0: particles do not spin)\n"
           "  --keys K1,K2             life fractions (x/255) of the second and third colour and size keys\n"
           "  --colors C0,C1,C2,C3     colour keys RRGGBBAA at birth, K1, K2 and death\n"
           "  --sizes S0,S1,S2,S3      size keys at the same points\n"
           "  --size-scale, --speed-scale F  multiply sizes and the initial speed\n"
           "  --start-delay, --emission-duration SECONDS  (a negative delay pre-runs the system)\n"
           "  --sleep-delay SECONDS    unseen this long, an instance with the sleep flag stops simulating\n"
           "  --atlas-columns, --atlas-rows N, --atlas-rate F  the texture as an atlas of frames\n"
           "  --fade-distance, --aspect, --max-stretch F, --draw-vector X,Y,Z  how the quads are drawn\n"
           "  --extra-byte1, --extra-byte2 N, --extra-value F  kept in the file for the game's own use\n"
           "  --texture NAME           the particle image\n";
}
}
