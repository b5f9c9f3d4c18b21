/*
 * Builds one particle system or polygon trail from command-line style options and writes it to a
 * file. The constructor makes an empty resource of the asked kind. `Apply` then takes one option
 * and its value at a time, checks it and writes it straight into that resource, so there is no
 * separate model to convert later. A refused value gives false, mostly with a reason left through
 * `ToolArguments::Refuse`. Rules that tie several options together wait for `Save`, because
 * options may come in any order and a later one can still satisfy or break them.
 */
#include "Tools/Sfx/SfxDocument.h"

#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrail.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXParticleDrawer.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXTrailDrawer.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "Tools/Common/ToolArguments.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>
#include <variant>

namespace Quorin::Tools
{
using namespace EngineCore;

namespace
{
using Settings = GFXParticleSystemSettings;

using Named = ToolArguments::NamedValue;

// Serves three readers: the name lookup of --flag and --no-flag, the mask of bits that --flags
// accepts, and the flag names in the messages of `FindUnreadSetting`. A flag left out of here
// cannot be set by name, and its bit is refused in --flags.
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
// `GetUsage` prints the bits of these flags as literal numbers, so a change of the constants must
// be carried over to its text by hand.
constexpr Named kTrailFlags[] = {{"additive", GFXPolygonTrail::kFlagAdditive},
                                 {"texture-over-ring", GFXPolygonTrail::kFlagTextureOverRing},
                                 {"emit-at-once", GFXPolygonTrail::kFlagEmitAtOnce}};
// The values end up in the uint8 `iEmitterShape`, so a new shape must fit in 8 bits.
constexpr Named kShapes[] = {{"point", Settings::kShapePoint}, {"cone", Settings::kShapeCone},     {"disc", Settings::kShapeDisc},
                             {"ring", Settings::kShapeRing},   {"sphere", Settings::kShapeSphere}, {"line", Settings::kShapeLine}};

// A number option of a particle system, the member it sets and the values the engine reads as given
// (the member's type bounds them too), with why the others are refused.
struct NumberOption
{
    const char* pName;
    // The alternative held here decides the type the text is parsed as, and with it the outer
    // limits of the value. A member of another type needs its own alternative.
    std::variant<uint8 Settings::*, int8 Settings::*, uint16 Settings::*, float Settings::*> pField;
    // The defaults leave the range open, so that a row without limits falls back on the bounds of
    // the member's type alone.
    float fLeast = -std::numeric_limits<float>::max();
    float fMost = std::numeric_limits<float>::max();
    // Null when the range is just that of the type: the parser's own refusal then stands without a
    // reason added.
    const char* pWhy = nullptr;
};
// Ranges include their ends, so "above 0" is written as a least value slightly over 0. The length
// of a --draw-vector is measured against it too.
constexpr float kAboveZero = 0.000001f;
// One row is enough for an option to be parsed, bounded and stored. What depends on other settings
// lives elsewhere: the cone angle and the least fade distance in `ApplyNumber`, needed flags in
// `kFlagNeeds`, and the rest in `FindUnreadSetting`. The option's help text in `GetUsage` is
// separate as well.
constexpr NumberOption kParticleNumbers[] = {
    {"--limit", &Settings::iParticleLimit, 1.0f, float(GFXParticleDrawer::kMostParticlesADraw),
     "an emitter of limit 0 emits nothing, and a draw shows at most 682 particles"},
    {"--burst", &Settings::iInitialBurst},
    {"--rate", &Settings::iEmissionRate},
    {"--speed", &Settings::iSpeed},
    {"--speed-variation", &Settings::iSpeedVariation},
    {"--life", &Settings::iLife, 1.0f, 255.0f, "a particle of life 0 dies at its first step"},
    {"--life-variation", &Settings::iLifeVariation},
    {"--gravity", &Settings::iGravity},
    {"--gravity-variation", &Settings::iGravityVariation},
    {"--drag", &Settings::iDrag, -127.0f, 127.0f, "drag is a fraction of 127"},
    {"--rotation-speed", &Settings::iRotationSpeed},
    {"--rotation-variation", &Settings::iRotationVariation},
    {"--size-variation", &Settings::iSizeVariation},
    {"--force-variation", &Settings::iForceVariation},
    {"--atlas-columns", &Settings::iDrawByte1, 1.0f, 255.0f, "an atlas without columns is drawn as one image"},
    {"--atlas-rows", &Settings::iDrawByte2, 1.0f, 255.0f, "an atlas without rows is drawn as one image"},
    {"--extra-byte1", &Settings::iExtraByte1},
    {"--extra-byte2", &Settings::iExtraByte2},
    {"--sleep-delay", &Settings::fSleepDelay, kAboveZero, std::numeric_limits<float>::max(),
     "an instance with the sleep flag would stop as soon as a frame does not draw it"},
    {"--angle", &Settings::fEmitterAngle},
    {"--radius", &Settings::fEmitterRadius, 0.0f, std::numeric_limits<float>::max(), "a negative radius is read as its mirror"},
    {"--extra-value", &Settings::fEmitterExtraValue},
    {"--fade-distance", &Settings::fDrawValue1, 0.0f, std::numeric_limits<float>::max(), "a distance cannot be negative"},
    {"--atlas-rate", &Settings::fDrawValue2, 0.0f, std::numeric_limits<float>::max(), "a negative rate shows the first frame only"},
    {"--aspect", &Settings::fDrawValue3, kAboveZero, std::numeric_limits<float>::max(), "a quad of aspect 0 or less is flat or mirrored"},
    {"--max-stretch", &Settings::fDrawValue4, kAboveZero, std::numeric_limits<float>::max(),
     "a stretch of 0 or less flattens or mirrors the quads"},
    {"--start-delay", &Settings::fStartDelay},
    {"--emission-duration", &Settings::fEmissionDuration, kAboveZero, std::numeric_limits<float>::max(),
     "with the emission-duration flag nothing would be emitted"},
    {"--speed-scale", &Settings::fSpeedScale, 0.0f, std::numeric_limits<float>::max(),
     "a negative speed turns the emitter around (turn the object instead)"},
    {"--size-scale", &Settings::fSizeScale, 0.0f, std::numeric_limits<float>::max(), "a negative size mirrors the quads"}};

// The value of `option` into `field`, within the option's range.
template <typename Field>
bool ParseNumberOption(const NumberOption& option, const std::string& text, Field& field)
{
    // The tighter of the row's range and the type's range wins. For an int8 member with an open
    // row this gives max(-FLT_MAX, -128) = -128 and min(FLT_MAX, 127) = 127, while a row from -127
    // raises the lower end to -127. `lowest()` matters for floats, whose `min()` is the smallest
    // positive normal number and would shut out 0 and negatives.
    const auto least = std::max<float>(option.fLeast, float(std::numeric_limits<Field>::lowest()));
    const auto most = std::min<float>(option.fMost, float(std::numeric_limits<Field>::max()));
    bool parsed = false;
    // The casts back to an integer `Field` cannot overflow, since both bounds were just clamped to
    // its range, and a float holds 8 and 16 bit integers exactly.
    if constexpr (std::is_floating_point_v<Field>)
        parsed = ToolArguments::ParseNumber(text, field, least, most);
    else
        parsed = ToolArguments::ParseNumber(text, field, Field(least), Field(most));
    // The parser's message is wrapped into a longer one: what was wrong with the text, then why
    // the range exists. The result of `Refuse` is dropped because `parsed` is already false.
    if (!parsed && option.pWhy)
        ToolArguments::Refuse("%s: %s", ToolArguments::GetRefusal().c_str(), option.pWhy);
    return parsed;
}

// Below this fade distance the device fades over this distance.
constexpr float kLeastFadeDistance = 0.001f;

// A cone's half-angle runs from 0 to pi: a negative one is read as its mirror, a wider one covers
// directions twice.
bool CheckConeAngle(uint8 shape, float angle)
{
    // Other shapes pass with whatever angle they have. The check runs from both sides, when an
    // angle arrives under the current shape and when a shape arrives over the current angle, so
    // the order of the options does not matter: after --shape ring, --angle -1 is accepted, but a
    // following --shape cone is refused. NaN fails both comparisons and is refused for a cone.
    return shape != Settings::kShapeCone || (angle >= 0.0f && angle <= Settings::kPi) ||
           ToolArguments::Refuse("a cone's half-angle %g is not from 0 to %g radians", double(angle), double(Settings::kPi));
}

// Instantiated once for each member type in the variant of `NumberOption`. The value is parsed
// into a local and stored as the last step, so a refusal leaves the setting as it was.
template <typename Field>
bool ApplyNumber(const NumberOption& option, const std::string& text, Settings& s, Field Settings::*field)
{
    Field number{};
    if (!ParseNumberOption(option, text, number))
        return false;
    // The comparisons below are against pointers to float members and would not compile for the
    // integer ones, hence a compile-time branch instead of a plain if.
    if constexpr (std::is_same_v<Field, float>)
    {
        // The member pointer, not the option's name, tells which setting this is, so the rule
        // follows the member even if its option is renamed.
        if (field == &Settings::fEmitterAngle && !CheckConeAngle(s.iEmitterShape, number))
            return false;
        // An author who asks for no fade at all plainly means the device's least.
        if (field == &Settings::fDrawValue1 && number < kLeastFadeDistance)
        {
            // A correction, not a refusal: --fade-distance 0.0005 warns, stores 0.001 and still
            // counts as applied. Negative distances do not get here, as the row's range starts at
            // 0.
            Log::WarningF(LogCategory::kNone, "warning: --fade-distance %s is below the %g the device fades over: %g is written", text.c_str(),
                          double(kLeastFadeDistance), double(kLeastFadeDistance));
            number = kLeastFadeDistance;
        }
    }
    s.*field = number;
    return true;
}

// A setting the engine reads only with one of `iNeeded` set: an option given (`pOption`) or flags.
struct FlagNeed
{
    // Null for a row about flags. When set, the row applies if the option was given, whatever its
    // value, and `iFlags` is not looked at.
    const char* pOption;
    uint32 iFlags;
    // Any one of these bits satisfies the need: die-on-collision is content with either
    // terrain-collisions or collider-collisions.
    uint32 iNeeded;
    const char* pNeeded;
};
// Checked from the top when saving, and the first unmet need is the one reported. A name in the
// first column must match the option's spelling in `Apply` exactly, or its row never applies.
constexpr FlagNeed kFlagNeeds[] = {
    {"--sleep-delay", 0, Settings::kFlagSleep, "the sleep flag"},
    {"--emission-duration", 0, Settings::kFlagEmissionDuration, "the emission-duration flag"},
    {"--draw-vector", 0, Settings::kFlagFixedAxis, "the fixed-axis flag"},
    {"--max-stretch", 0, Settings::kFlagStretch, "the stretch flag"},
    {nullptr, Settings::kFlagStretch, Settings::kFlagVelocityAligned, "the velocity-aligned flag"},
    {nullptr, Settings::kFlagDieOnCollision, Settings::kFlagTerrainCollisions | Settings::kFlagColliderCollisions,
     "the terrain-collisions or collider-collisions flag"}};

// "--flags BITS" sets the whole word; "--flag NAME" and "--no-flag NAME" one bit of `table`.
template <size_t Count>
bool ApplyFlags(const Named (&table)[Count], const std::string& option, const std::string& value, uint32& flags)
{
    uint32 bit = 0, known = 0;
    // The mask of bits that have a name. With trail flags 0x1, 0x2 and 0x4 it is 0x7, so a word of
    // 9 leaves 9 & ~7 = 8 and is refused, with the stray bit shown.
    for (const Named& named : table)
        known |= named.iValue;
    // `flags` is assigned in the last operand, after both checks, so a bad word changes nothing.
    // The word replaces earlier --flag and --no-flag choices, while later ones modify it.
    if (option == "--flags")
        return ToolArguments::ParseNumber(value, bit) &&
               ((bit & ~known) == 0 || ToolArguments::Refuse("bits 0x%X are none of the flags (0x%X)", bit & ~known, known)) && (flags = bit, true);
    // False means either that this is not a flag option or that the name is not in the table;
    // callers cannot tell the two apart from the result.
    if ((option != "--flag" && option != "--no-flag") || !ToolArguments::FindNamed(table, value, bit))
        return false;
    // Other bits are kept: from 0x1, setting 0x4 gives 0x5, and clearing 0x1 then gives 0x4.
    // Clearing a bit that is not set does nothing.
    flags = option == "--flag" ? flags | bit : flags & ~bit;
    return true;
}

// Exactly `count` comma-separated RRGGBBAA colours.
bool ParseColors(const std::string& text, uint32* colors, uint32 count)
{
    // `rest` shrinks by one colour a turn, as `Split` reads it and writes the remainder back. The
    // last turn takes what is left whole, so surplus text is not dropped but goes to `ParseColor`.
    // On failure `colors` may be partly filled, which is why callers pass a local array and copy
    // it after success.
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
    // The lower bound stands for "above 0" in an inclusive range. How interval and lifetime relate
    // is left to `Save`, when both are final.
    return ToolArguments::ParseNumber(text, seconds, 0.000001f, std::numeric_limits<float>::max());
}
}

// The create functions must be registered before the resource is made. The texture's is needed
// later, by `SetTexture`. `pResource` may come out null; nothing is reported here, but `Apply`
// refuses and `Save` fails in that case.
SfxDocument::SfxDocument(Kind kind) : eKind(kind)
{
    oFactory.SetCreateFunction(GFXTexture::kResourceType, &GFXTexture::Allocate);
    oFactory.SetCreateFunction(GFXParticleSystem::kResourceType, &GFXParticleSystem::Create);
    oFactory.SetCreateFunction(GFXPolygonTrail::kResourceType, &GFXPolygonTrail::Create);
    pResource = oFactory.CreateResource(kind == kParticleSystem ? GFXParticleSystem::kResourceType : GFXPolygonTrail::kResourceType, "sfx", String(), false);
}

SfxDocument::~SfxDocument()
{
    // Runs before the members are destroyed, so this reference is given up while `oFactory` still
    // exists.
    if (pResource)
        pResource->Release();
}

bool SfxDocument::Apply(const std::string& option, const std::string& value)
{
    if (!pResource)
        return ToolArguments::Refuse("not enough memory for the effect");
    // Shared by both kinds, so it is handled before they part. The name is checked first, and no
    // texture is created for a bad one.
    if (option == "--texture")
        return ToolArguments::CheckResourceName(value) && (SetTexture(value) || ToolArguments::Refuse("not enough memory for the texture"));
    if (eKind == kPolygonTrail)
        return ApplyTrail(option, value);
    // A particle option is remembered only once it has been accepted. `FindUnreadSetting` needs
    // this record to tell a value the author asked for from a default. Trails keep no such record,
    // since their check in `Save` looks at values alone.
    return ApplyParticles(option, value) && (aGiven.insert(option), true);
}

// Tries the number table, then the options with their own syntax, and last the flags, which also
// give the final false for an unknown option. The cast relies on `Apply` having sent trails
// elsewhere.
bool SfxDocument::ApplyParticles(const std::string& option, const std::string& value)
{
    Settings& s = *static_cast<GFXParticleSystem*>(pResource);
    uint32 number = 0;
    // A matching name ends the search whether the value is accepted or not, so a refused number
    // does not go on to the later branches. `std::visit` hands `ApplyNumber` the member pointer
    // with its real type.
    for (const NumberOption& entry : kParticleNumbers)
        if (option == entry.pName)
            return std::visit([&](auto field) { return ApplyNumber(entry, value, s, field); }, entry.pField);
    // The shape is stored only if the angle already held suits it, which catches an --angle given
    // before --shape.
    if (option == "--shape")
        return ToolArguments::FindNamed(kShapes, value, number) && CheckConeAngle(uint8(number), s.fEmitterAngle) && (s.iEmitterShape = uint8(number), true);
    if (option == "--keys")
    {
        std::string first, second;
        // Both keys are parsed before either is stored, so the pair stays ordered. 51,204 puts the
        // middle keys at 0.2 and 0.8 of a life; equal keys are accepted, 204,51 is not.
        uint8 keys[2];
        return ToolArguments::Split(value, ',', first, second) && ToolArguments::ParseNumber(first, keys[0]) &&
               ToolArguments::ParseNumber(second, keys[1]) &&
               (keys[0] <= keys[1] || ToolArguments::Refuse("the second key comes before the first: the middle keys would be skipped")) &&
               (s.aKeyPositions[0] = keys[0], s.aKeyPositions[1] = keys[1], true);
    }
    if (option == "--colors")
    {
        uint32 colors[4];
        return ParseColors(value, colors, 4) && (std::copy(colors, colors + 4, s.aColors), true);
    }
    if (option == "--sizes")
    {
        // The sizes replace the old ones together or not at all. NaN is refused along with
        // negatives, since it fails `size >= 0`.
        float sizes[4];
        return ParseReals(value, sizes, 4) &&
               (std::all_of(sizes, sizes + 4, [](float size) { return size >= 0.0f; }) ||
                ToolArguments::Refuse("a negative size mirrors the quads")) &&
               (std::copy(sizes, sizes + 4, s.aSizes), true);
    }
    if (option == "--draw-vector")
    {
        // The device reads a unit axis: a shorter one would lay the quads flat.
        float axis[3];
        if (!ParseReals(value, axis, 3))
            return false;
        const Vector3 vector(axis[0], axis[1], axis[2]);
        const float length = vector.GetLength();
        // Written as a negated condition so that a NaN length is refused too. The zero vector and
        // lengths that overflow to infinity are caught here, before the division that normalizing
        // needs.
        if (!(length > kAboveZero && std::isfinite(length)))
            return ToolArguments::Refuse("'%s' gives no direction: its length must be above 0 and finite", value.c_str());
        // The direction alone is kept: 0,3,4 has length 5 and is stored as 0,0.6,0.8.
        s.vDrawVector = vector.GetNormalized();
        return true;
    }
    return ApplyFlags(kParticleFlags, option, value, s.iFlags);
}

bool SfxDocument::ApplyTrail(const std::string& option, const std::string& value)
{
    GFXPolygonTrail& trail = *static_cast<GFXPolygonTrail*>(pResource);
    // Starts from the trail's current flags, so that --flag and --no-flag change one bit and keep
    // the others.
    uint32 flags = trail.GetFlags();
    uint8 middle = 0;
    uint16 points = 0;
    float real = 0.0f;
    // Tried first, unlike for particles. A false result for a misspelt flag name does no harm: no
    // comparison below matches a flag option, and the final return refuses it.
    if (ApplyFlags(kTrailFlags, option, value, flags))
        return trail.SetFlags(flags), true;
    if (option == "--colors")
    {
        uint32 colors[3];
        return ParseColors(value, colors, 3) && (trail.SetColors(colors[0], colors[1], colors[2]), true);
    }
    // A fraction of 255: 127 puts the middle colour at about 0.498 of a point's life.
    if (option == "--middle")
        return ToolArguments::ParseNumber(value, middle) && (trail.SetMiddlePosition(middle), true);
    if (option == "--points")
        return (ToolArguments::ParseNumber(value, points, uint16(2), uint16(GFXTrailDrawer::kMostPoints)) ||
                ToolArguments::Refuse("%s: a ribbon needs two points, and a draw shows at most %u", ToolArguments::GetRefusal().c_str(),
                                      GFXTrailDrawer::kMostPoints)) &&
               (trail.SetPointCount(points), true);
    if (option == "--end-width")
        return (ToolArguments::ParseNumber(value, real, 0.0f, std::numeric_limits<float>::max()) ||
                ToolArguments::Refuse("%s: a negative width crosses the ribbon over itself", ToolArguments::GetRefusal().c_str())) &&
               (trail.SetEndWidthFactor(real), true);
    if (option == "--interval")
        return ParseDuration(value, real) && (trail.SetEmissionInterval(real), true);
    if (option == "--lifetime")
        return ParseDuration(value, real) && (trail.SetLifetime(real), true);
    // Reached by options that trails do not have, particle options among them, and by flag options
    // that `ApplyFlags` turned down.
    return false;
}

// Returns the first conflict as a sentence for the user, or an empty string when there is none. It
// judges the final state, so it belongs in `Save`: --sleep-delay may come before --flag sleep, and
// a later --no-flag sleep makes the delay unread again. `pResource` must be a particle system and
// not null, which `Save` checks before calling.
std::string SfxDocument::FindUnreadSetting() const
{
    const Settings& s = *static_cast<const GFXParticleSystem*>(pResource);
    const auto given = [this](const char* option) { return aGiven.count(option) != 0; };
    for (const FlagNeed& need : kFlagNeeds)
        if ((need.pOption ? given(need.pOption) : (s.iFlags & need.iFlags) != 0) && !(s.iFlags & need.iNeeded))
        {
            // Filled for rows about flags and used only by them. As a `std::string`, it also makes
            // the conditional below yield a string, so that the pieces can be joined with +.
            std::string flag;
            for (const Named& named : kParticleFlags)
                if (named.iValue == need.iFlags)
                    flag = std::string("the ") + named.pName + " flag";
            return (need.pOption ? need.pOption : flag) + " is read only with " + need.pNeeded;
        }
    // Columns and rows are added, not multiplied: 1 by 1 gives 2 and is a single image, 2 by 1
    // gives 3 and is an atlas.
    const bool atlas = uint32(s.iDrawByte1) + s.iDrawByte2 >= 3;
    if (!atlas && (given("--atlas-rate") || (s.iFlags & Settings::kFlagAnimationInSeconds)))
        return std::string(given("--atlas-rate") ? "--atlas-rate" : "the animation-in-seconds flag") +
               " is read only with an atlas (--atlas-columns and --atlas-rows of 3 cells or more together)";
    // The script factors multiply the two: nothing would make it emit.
    if (!s.iInitialBurst && !s.iEmissionRate)
        return "--burst and --rate are both 0: the emitter would emit nothing";
    // Only an angle the author gave counts. The stored value cannot show that, as a default is
    // there in any case.
    if (s.iEmitterShape == Settings::kShapePoint && given("--angle"))
        return "--angle is not read by a point emitter";
    if ((s.iEmitterShape == Settings::kShapePoint || s.iEmitterShape == Settings::kShapeCone) && given("--radius"))
        return std::string("--radius is not read by a ") + (s.iEmitterShape == Settings::kShapePoint ? "point" : "cone") + " emitter";
    return std::string();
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
    // Gives up the reference that `CreateResource` returned, so it has to come after the texture
    // is handed to the effect.
    texture->Release();
    return true;
}

bool SfxDocument::Save(const std::string& path)
{
    // A null resource skips this check and the trail's, and ends at the general failure message at
    // the bottom.
    const std::string unread = pResource && eKind == kParticleSystem ? FindUnreadSetting() : std::string();
    if (!unread.empty())
    {
        Log::WarningF(LogCategory::kLoadSave, "Cannot write particle system file '%s': %s", path.c_str(), unread.c_str());
        return false;
    }
    if (pResource && eKind == kPolygonTrail)
    {
        // A point is recorded each interval and lives its lifetime: the ring must hold them all, and
        // two must live at once for a ribbon to show.
        const GFXPolygonTrail& trail = *static_cast<GFXPolygonTrail*>(pResource);
        const float interval = trail.GetEmissionInterval(), lifetime = trail.GetLifetime();
        // N points span N - 1 intervals. With 32 points and an interval of 0.1 the ring covers 3.1
        // seconds, so a lifetime of 1 passes and one of 5 is refused. A lifetime equal to the
        // interval is refused as well, since just one point would live at a time.
        const char* why = lifetime <= interval ? "a point dies before the next is recorded: no ribbon would show"
                          : float(trail.GetPointCount() - 1) * interval < lifetime
                              ? "the ring of --points would drop points before their --lifetime ends (give more points or a longer --interval)"
                              : nullptr;
        if (why)
        {
            Log::WarningF(LogCategory::kLoadSave, "Cannot write trail file '%s': %s (--points %u, --interval %g, --lifetime %g)", path.c_str(), why,
                          trail.GetPointCount(), double(interval), double(lifetime));
            return false;
        }
    }
    if (pResource && pResource->Save(path.c_str()))
        return true;
    Log::WarningF(LogCategory::kLoadSave, "Cannot write %s file '%s'", eKind == kParticleSystem ? "particle system" : "trail", path.c_str());
    return false;
}

// Ranges, defaults and flag names are written out as plain text here, for instance 682 and 1023
// where the code uses `kMostParticlesADraw` and `kMostPoints`. A change to the tables or limits
// above needs the same change in these strings. The returned literals live as long as the program,
// so the caller frees nothing.
const char* SfxDocument::GetUsage(Kind kind)
{
    if (kind == kPolygonTrail)
        return "  --flags BITS, --flag NAME, --no-flag NAME  additive (0x1), texture-over-ring (0x2: v runs over the\n"
               "                           whole ring), emit-at-once (0x4: points from the start)\n"
               "  --colors S,M,E           colours RRGGBBAA at a point's birth, middle and end of life\n"
               "  --middle 0..255          where the middle colour sits in a point's life (x/255; default 127)\n"
               "  --end-width F            the ribbon's width at the end of a point's life, a factor (0 or more) of its\n"
               "                           anchors'\n"
               "  --interval SECONDS       time between two recorded points, above 0 (default 0.1)\n"
               "  --points N               points the ring holds, 2 to 1023 (default 32)\n"
               "  --lifetime SECONDS       a point's life (default 1): longer than the interval, at most (points - 1)\n"
               "                           intervals\n"
               "  --texture NAME           the texture drawn along the ribbon\n";
    return "  --flags BITS, --flag NAME, --no-flag NAME  additive, local-space, auto-start (default on), terrain-\n"
           "                           collisions, fixed-axis, collider-collisions, die-on-collision, main-thread,\n"
           "                           velocity-aligned, ambient-color, stretch, animation-in-seconds,\n"
           "                           emission-duration, random-rotation, sleep, depth-test (default on)\n"
           "  --shape point|cone|disc|ring|sphere|line  the emitter's shape, with --angle RADIANS (a cone's half-\n"
           "                           angle, 0 to pi; the tilt of the others) and --radius R (0 or more)\n"
           "  --limit 1..682           most live particles (default 128; a draw shows at most 682)\n"
           "  --burst, --rate 0..255   fraction (x/255) of the limit emitted at once, and every second\n"
           "  --speed 0..255, --life 1..255  initial speed (x/255 of the instance's: 8 units a second, times a\n"
           "                           script's sfx.setParticleEmitterInitialSpeedFactorAt), life in eighths of a second\n"
           "  --gravity -128..127      gravity above 0 pulls particles down (-y), below 0 lifts them\n"
           "  --drag -127..127         slows particles down (above 0) or speeds them up over their life\n"
           "  --speed-variation, --life-variation, --gravity-variation, --rotation-variation, --size-variation,\n"
           "  --force-variation 0..255 random reductions (x/255)\n"
           "  --rotation-speed 0..255  spin rate (0: particles do not spin)\n"
           "  --keys K1,K2             life fractions (x/255, K1 at most K2) of the second and third colour and size\n"
           "                           keys\n"
           "  --colors C0,C1,C2,C3     colour keys RRGGBBAA at birth, K1, K2 and death\n"
           "  --sizes S0,S1,S2,S3      size keys at the same points, 0 or more\n"
           "  --size-scale, --speed-scale F  multiply sizes and the initial speed (0 or more)\n"
           "  --start-delay SECONDS    a negative delay pre-runs the system\n"
           "  --emission-duration SECONDS  above 0: how long the emission-duration flag lets it emit\n"
           "  --sleep-delay SECONDS    above 0: unseen this long, an instance with the sleep flag stops simulating\n"
           "  --atlas-columns, --atlas-rows 1..255, --atlas-rate F (0 or more)  the texture as an atlas of frames\n"
           "  --fade-distance F        soft particles fade over this distance (0.001 or more: less is written as\n"
           "                           0.001, with a warning)\n"
           "  --aspect, --max-stretch F  above 0: the quads' width over height, and the most a speed stretches them\n"
           "  --draw-vector X,Y,Z      the fixed axis quads face, a direction (written at length 1)\n"
           "  --extra-byte1, --extra-byte2 N, --extra-value F  kept in the file for the game's own use\n"
           "  --texture NAME           the particle image\n"
           "  A setting the system would not read is refused: --sleep-delay, --emission-duration, --draw-vector and\n"
           "  --max-stretch need their flags, stretch velocity-aligned, die-on-collision a collisions flag,\n"
           "  --atlas-rate and animation-in-seconds an atlas; a point reads no --angle, a point or cone no --radius;\n"
           "  --burst and --rate are not both 0\n";
}
}
