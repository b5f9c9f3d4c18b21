/*
 * Turns the text of the placement options into fields of the current record's description,
 * refusing what the record's version cannot hold or the engine would change. Apply tests one
 * option name after another and treats what is left as --clip-distances, so a caller has to ask
 * Handles first. The small parsers above it are chained with &&, the version check in front, so
 * the first failure is the one recorded.
 */
#include "Tools/Object/ObjectPlacementOptions.h"

#include "EngineCore/HighLevel/Object/ObjectRecord.h"
#include "EngineCore/LowLevel/Foundation/Transform.h"
#include "Tools/Common/ToolArguments.h"
#include "Tools/Object/ObjectRecordOptions.h"

namespace Quorin::Tools
{
namespace
{
using EngineCore::ObjectRecord;

// The refusal is evaluated only for a record older than `first`. Callers put this ahead of their
// parse, so a field the version lacks is not written.
bool CheckVersion(const ObjectRecordDescription& object, uint8 first, const char* what)
{
    return object.iVersion >= first || ToolArguments::Refuse("records before version %u keep no %s", first, what);
}

bool ParseVector(const std::string& value, EngineCore::Vector3& vector)
{
    float xyz[3] = {};
    // The comma operator puts the assignment inside the condition: `vector` changes only once all
    // three numbers have parsed.
    return ToolArguments::ParseExactNumbers(value, ',', xyz, 3) && (vector = EngineCore::Vector3(xyz[0], xyz[1], xyz[2]), true);
}

// Keeps the value from 0 to 1e30, so a negative one is refused. The fade time goes through here as
// well, although it is a time.
bool ParseDistance(const std::string& value, float& distance) { return ToolArguments::ParseNumber(value, distance, 0.0f, 1e30f); }

// What the object takes of its parent's placement.
bool ParseInheritance(const std::string& value, ObjectRecordDescription& object)
{
    using EngineCore::Transform;
    // One bit a name: `translation+rotation` gives those two bits, and names left out count as
    // switched off.
    static constexpr ToolArguments::NamedValue kOptions[] = {{"translation", Transform::kFlagInheritsParentTranslation},
                                                             {"rotation", Transform::kFlagInheritsParentRotation},
                                                             {"scale", Transform::kFlagInheritsParentScale},
                                                             {"translation-by-rotation", Transform::kFlagTranslationAffectedByParentRotation},
                                                             {"translation-by-scale", Transform::kFlagTranslationAffectedByParentScale}};
    uint32 options = 0;
    if (!ObjectRecordOptions::ParseFlags(value, kOptions, options))
        return false;
    // Such a record has nowhere to keep a choice, so only the full set, which it means anyway, is
    // taken.
    if (object.iVersion < ObjectRecord::kVersionTransformFlags && options != Transform::kFlagAllOptions)
        return ToolArguments::Refuse("records before version %u keep no transform word: the object takes all of its parent's placement",
                                     ObjectRecord::kVersionTransformFlags);
    // Older records derive how the parent moves the translation from the rotation and scale options.
    const bool byRotation = (options & Transform::kFlagTranslationAffectedByParentRotation) != 0;
    const bool byScale = (options & Transform::kFlagTranslationAffectedByParentScale) != 0;
    // Each translation-by option has to match its partner. `translation+rotation` is refused here,
    // because rotation is on and translation-by-rotation is off; with translation-by-rotation
    // added it passes.
    if (object.iVersion <= ObjectRecord::kLastVersionWithoutParentOptions &&
        (byRotation != ((options & Transform::kFlagInheritsParentRotation) != 0) || byScale != ((options & Transform::kFlagInheritsParentScale) != 0)))
        return ToolArguments::Refuse("records up to version %u give translation-by-rotation with rotation and translation-by-scale with scale",
                                     ObjectRecord::kLastVersionWithoutParentOptions);
    // The engine takes a parent's scale only under its translation and rotation (Transform::SetOption).
    const uint32 inherited = options & (Transform::kFlagInheritsParentTranslation | Transform::kFlagInheritsParentRotation);
    // Both bits must be there, not just one of them: `translation+scale` is refused,
    // `translation+rotation+scale` passes.
    if ((options & Transform::kFlagInheritsParentScale) && inherited != (Transform::kFlagInheritsParentTranslation | Transform::kFlagInheritsParentRotation))
        return ToolArguments::Refuse("the engine composes a parent's scale only with its translation and rotation: inherit none, translation, "
                                     "rotation, translation+rotation or translation+rotation+scale (each with or without the translation-by "
                                     "options)");
    // Clears only the parent options before setting the new ones. The other bits of the word, such
    // as the scale flag that --scale sets, stay as they were.
    object.iTransformFlags = (object.iTransformFlags & ~Transform::kFlagAllOptions) | options;
    return true;
}
}

// A name added here needs its own branch in Apply as well, or its value would be read as clip
// distances.
bool ObjectPlacementOptions::Handles(const std::string& option)
{
    return option == "--scale" || option == "--shear" || option == "--inherit" || option == "--activation-distance" || option == "--clip-distances" ||
           option == "--fade-time" || option == "--particles-rotation";
}

bool ObjectPlacementOptions::Apply(const std::string& option, const std::string& value, ObjectRecordDescription& object)
{
    if (option == "--scale")
    {
        EngineCore::Vector3 scale;
        if (!ParseVector(value, scale))
            return false;
        // A zero scale folds the object flat, and its transform can no longer be turned back.
        if (scale.x == 0.0f || scale.y == 0.0f || scale.z == 0.0f)
            return ToolArguments::Refuse("a scale of 0 along an axis folds the object flat");
        object.oScale = scale;
        // The flag goes with the vector and is set for a scale of 1,1,1 too.
        object.iTransformFlags |= EngineCore::Transform::kFlagScale;
        return true;
    }
    if (option == "--inherit")
        return ParseInheritance(value, object);
    if (option == "--particles-rotation")
    {
        EngineCore::Quaternion rotation;
        if (!ObjectRecordOptions::ParseRotation(value, rotation))
            return ToolArguments::Refuse("'%s' is not X,Y,Z in degrees", value.c_str());
        // The turn goes to the emitter added last, so order matters: with two emitters, a rotation
        // given between them turns the first and leaves the second alone.
        return object.SetLastSfxEmitterRotation(rotation) || ToolArguments::Refuse("no particle emitter yet: give --particles first");
    }
    if (option == "--shear")
        return CheckVersion(object, ObjectRecord::kVersionShear, "shear") && ParseVector(value, object.oShear);
    if (option == "--activation-distance")
        return CheckVersion(object, ObjectRecord::kVersionActivationDistance, "activation distance") &&
               ParseDistance(value, object.fActivationDistance);
    if (option == "--fade-time")
        return CheckVersion(object, ObjectRecord::kVersionClipOutDistance, "fade time") && ParseDistance(value, object.fFadeTime);
    // Only --clip-distances gets this far.
    std::string in, out;
    if (!ToolArguments::Split(value, ',', in, out))
        return ToolArguments::Refuse("takes IN,OUT");
    float fadeIn = 0.0f, fadeOut = 0.0f;
    // Both numbers go to locals first, so the record keeps its old pair unless the whole new pair
    // is accepted.
    if (!CheckVersion(object, ObjectRecord::kVersionClipInDistance, "clip distances") || !ParseDistance(in, fadeIn) || !ParseDistance(out, fadeOut))
        return false;
    // Older records keep the first alone and the engine puts the second 5 beyond it; it does the same
    // with a second nearer than the first.
    if (fadeIn > fadeOut)
        return ToolArguments::Refuse("the object fades out farther than it fades in: IN is not above OUT");
    // The comparison is exact: in these records an IN of 100 takes an OUT of 105 and nothing else,
    // so 100,125 is refused although it is the default of later ones.
    if (object.iVersion < ObjectRecord::kVersionClipOutDistance && fadeOut != fadeIn + 5.0f)
        return ToolArguments::Refuse("records before version 26 keep the first distance alone, the second 5 beyond it");
    object.fClipInDistance = fadeIn;
    object.fClipOutDistance = fadeOut;
    return true;
}

const char* ObjectPlacementOptions::GetUsage()
{
    return "  --scale X,Y,Z            the object's scale (none 0)\n"
           "  --shear X,Y,Z            its shear (records of version 35 and later)\n"
           "  --inherit OPTIONS        what it takes of its parent's placement: names joined by '+' of\n"
           "                           translation, rotation, scale, translation-by-rotation and\n"
           "                           translation-by-scale (the parent's rotation and scale moving its\n"
           "                           translation), or none (default all five; records of version 10 and\n"
           "                           later, up to 19 each translation-by option with its own)\n"
           "  --activation-distance D  within D of the camera it is active (not below 0; version 21 and later;\n"
           "                           default 100)\n"
           "  --clip-distances IN,OUT  it fades out between IN and OUT from the camera (IN not above OUT; version\n"
           "                           22 and later, OUT then IN + 5 before 26; default 100,125)\n"
           "  --fade-time T            its fades take T seconds (not below 0; version 26 and later; default 0.5)\n"
           "  --particles-rotation X,Y,Z  the turn, in degrees as --rotation, of the emitter added last: it\n"
           "                           emits along its -z, so the turn gives its direction\n";
}
}
