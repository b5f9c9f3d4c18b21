/*
 * Turns the `--animation` and `--animation-setting` options into the animation controller of an
 * object's record. `Apply` splits the value and checks it against the record's version. It then
 * either adds a controller for a bank or changes a field of `oAnimation` and calls
 * `UpdateAnimation` on the object. The bank has to come first, as a setting without a controller
 * is refused. `CheckComplete` belongs after the last option of an object, because it compares two
 * settings that may arrive in either order.
 */
#include "Tools/Object/ObjectAnimationOptions.h"

#include "EngineCore/HighLevel/Animation/AnimController.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "Tools/Common/ToolArguments.h"
#include "Tools/Object/ObjectRecordOptions.h"

#include <algorithm>
#include <limits>

namespace Quorin::Tools
{
namespace
{
using EngineCore::AnimController;
// The names that `flags=` takes, joined by '+'. The usage text and the refusals in CheckFlags
// spell out names and bits by hand, so a change here has to be made there too.
constexpr ToolArguments::NamedValue kFlagNames[] = {{"pose-when-hidden", AnimController::kFlagPoseWhenNotDrawn},
                                                    {"ignore-joint-scale", AnimController::kFlagIgnoreJointsScaleTracks},
                                                    {"playback", AnimController::kFlagPlaybackEnabled},
                                                    {"channel-no-translation", AnimController::kFlagObjectChannelIgnoreTranslation},
                                                    {"channel-no-rotation", AnimController::kFlagObjectChannelIgnoreRotation},
                                                    {"channel-no-scale", AnimController::kFlagObjectChannelIgnoreScale},
                                                    {"channel-incremental", AnimController::kFlagObjectChannelIncrementalTranslation},
                                                    {"channel-full-levels", AnimController::kFlagObjectChannelFullPlaybackLevels}};

// The engine reads a flags word as it stands only from the versions that hold it unchanged: older
// records have flags forced on or off as they load.
bool CheckFlags(uint32 flags, uint32 version)
{
    // The three rules overlap in old records. Going by the versions in the usage text, a record of
    // version 40 needs both 0x2 and 0x4, so 0x4 alone is refused and 0x6 passes. At version 45,
    // 0x4 is enough. At version 50, 0xC is refused for its channel bit 0x8, which version 51
    // accepts.
    if (version <= AnimController::kLastVersionWithoutJointScale && !(flags & AnimController::kFlagIgnoreJointsScaleTracks))
        return ToolArguments::Refuse("records up to version %u always ignore the joints' scale tracks: add ignore-joint-scale (0x2)",
                                     AnimController::kLastVersionWithoutJointScale);
    if (version < AnimController::kVersionPlaybackFlag && !(flags & AnimController::kFlagPlaybackEnabled))
        return ToolArguments::Refuse("records before version %u always play: add playback (0x4)", AnimController::kVersionPlaybackFlag);
    if (version < AnimController::kVersionObjectChannelFlags && (flags & AnimController::kObjectChannelFlags))
        return ToolArguments::Refuse("records before version %u keep no object channel flags (0x8 to 0x80)",
                                     AnimController::kVersionObjectChannelFlags);
    return true;
}

// One "key=value" setting of the controller.
bool ApplySetting(const std::string& key, const std::string& text, ObjectRecordDescription::Animation& animation, uint32 version)
{
    // ParseFlags stores the word in the description first, and CheckFlags then judges what was
    // stored, so the two cannot change places.
    if (key == "flags")
        return ObjectRecordOptions::ParseFlags(text, kFlagNames, animation.iFlags) && CheckFlags(animation.iFlags, version);
    constexpr float kLongest = std::numeric_limits<float>::max();
    // The table points into the animation passed in, so it is built anew on each call and cannot
    // be static. The intervals have no limit but the largest float, while the sizes are shares of
    // the screen and stop at 1.
    const struct
    {
        const char* pKey;
        float* pField;
        float fMost;
    } numbers[] = {{"near-interval", &animation.fNearUpdateInterval, kLongest},
                   {"far-interval", &animation.fFarUpdateInterval, kLongest},
                   {"near-size", &animation.fNearScreenSize, 1.0f},
                   {"far-size", &animation.fFarScreenSize, 1.0f}};
    for (const auto& number : numbers)
        if (key == number.pKey)
            return ToolArguments::ParseNumber(text, *number.pField, 0.0f, number.fMost);
    // Reached when no key matched. The list in the message has to follow the table above.
    return ToolArguments::Refuse("'%s' is none of: flags, near-interval, far-interval, near-size, far-size", key.c_str());
}
}

bool ObjectAnimationOptions::Handles(const std::string& option) { return option == "--animation" || option == "--animation-setting"; }

bool ObjectAnimationOptions::Apply(const std::string& option, const std::string& value, ObjectRecordDescription& object)
{
    std::string left, right;
    // A missing separator is no error yet: a bank may stand without a channel, while a setting
    // without '=' is refused further down.
    const bool split = ToolArguments::Split(value, option == "--animation" ? ':' : '=', left, right);
    if (option == "--animation")
    {
        EngineCore::String bank;
        if (!ToolArguments::ParseName(split ? left : value, bank))
            return false;
        // Just a channel with a name needs the newer record. "BANK:" has an empty one and passes
        // in any version, as "BANK" does.
        if (split && !right.empty() && object.iVersion < AnimController::kVersionObjectChannel)
            return ToolArguments::Refuse("records before version %u keep no object channel", AnimController::kVersionObjectChannel);
        object.AddAnimation(bank.GetBuffer(), right.c_str());
        return true;
    }
    if (!split)
        return ToolArguments::Refuse("takes KEY=VALUE");
    // Tested before the key is looked at, so an old record gets this reason even for a misspelt
    // setting. By the usage text, version 36 is refused and 37 goes on.
    if (object.iVersion < AnimController::kVersionFlags)
        return ToolArguments::Refuse("records before version %u keep no controller settings", AnimController::kVersionFlags);
    // A refusal ends the tool: what a refused setting left in the description is never written.
    return ApplySetting(left, right, object.oAnimation, object.iVersion) &&
           (object.UpdateAnimation() || ToolArguments::Refuse("the object has no animation controller: give --animation first"));
}

// Judges the intervals together once all options are in. With the default far interval of 0.1,
// near-interval=0.2 fails on its own but passes when far-interval=0.5 follows, so a check inside
// Apply would refuse a good pair halfway. A near interval of 0 passes with any far interval, and
// an object without an animation controller is not judged at all.
bool ObjectAnimationOptions::CheckComplete(const ObjectRecordDescription& object)
{
    const ObjectRecordDescription::Animation& animation = object.oAnimation;
    const auto animated = [](const ObjectRecordDescription::Section& section) { return section.iBit == EngineCore::Object::kFlagHasAnimController; };
    if (std::none_of(object.aControllerSections.begin(), object.aControllerSections.end(), animated) || animation.fNearUpdateInterval <= 0.0f ||
        AnimController::ThinsPoses(animation.fNearUpdateInterval, animation.fFarUpdateInterval))
        return true;
    // The comma drops what ErrorF returns, so the result is false whatever the log gives back.
    return EngineCore::Log::ErrorF(EngineCore::LogCategory::kExport,
                                   "Object %u: --animation-setting near-interval=%g with far-interval=%g: the engine thins poses only when the far "
                                   "interval is above the near one, and would pose the object every frame",
                                   object.iID, double(animation.fNearUpdateInterval), double(animation.fFarUpdateInterval)),
           false;
}

const char* ObjectAnimationOptions::GetUsage()
{
    // The versions and defaults are written out as text here and do not follow the constants. A
    // change to one of those has to be repeated by hand.
    return "  --animation BANK[:CHANNEL]  an animation controller playing the bank, posing the object through\n"
           "                           the channel when one is named (a channel in records of version 30 and later)\n"
           "  --animation-setting KEY=VALUE  a setting of the animation controller (give --animation first;\n"
           "                           repeatable; records of version 37 and later): flags (a number, 0x1 to 0x80,\n"
           "                           or names joined by '+': pose-when-hidden, ignore-joint-scale, playback,\n"
           "                           channel-no-translation, channel-no-rotation, channel-no-scale,\n"
           "                           channel-incremental, channel-full-levels; none: 0; default playback; up to\n"
           "                           version 40 ignore-joint-scale is needed, before 49 playback, and before 51\n"
           "                           no channel flag is kept), near-interval and far-interval (seconds between\n"
           "                           two poses of the object when large and when small on screen, not below 0,\n"
           "                           far above near when near is above 0, as the engine thins only then;\n"
           "                           default 0 and 0.1), near-size and far-size (its share of the screen, 0 to\n"
           "                           1, from which it counts as large, up to which as small; default 0 and 0)\n";
}
}
