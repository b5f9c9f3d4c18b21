/*
 * Binds script calls about an object's animation to its AnimController. The rows of the function
 * tables instantiate a few templates: one stores a layer value through a controller setter, one
 * reads a layer field, and others switch controller flags or query a clip of the bank. Argument
 * types such as Animated and LayerIndex carry the preconditions, so the bodies use the controller
 * and the layer without testing them again. Clip queries do their own tests, since the bank, the
 * clip or the channel may be missing. The tables are constant data gathered into one package,
 * which GetInstance hands out.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Animation.h"

#include "EngineCore/HighLevel/Animation/AnimBank.h"
#include "EngineCore/HighLevel/Animation/AnimController.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPIConventions.h"

namespace Quorin::EngineCore
{
namespace
{
namespace AnimationPackage
{
using Controller = AnimController;
using Layer = AnimController::BlendLayer;
// Every function needs the object's controller, and those of a layer a layer from 0 to 7.
using Animated = AIScriptAttributes<&Object::GetAnimController>;
using LayerIndex = AIScriptIndexBelow<AnimController::kLayerCount>;

// Names 1 as the default of the Scale result below, since a missing skeleton scale should read as
// unscaled and not as 0.
struct OneValue
{
    static constexpr float kValue = 1.0f;
};

// The value type a layer setter stores.
template <typename Setter>
struct Stored;
// Matches a controller setter that takes a layer and one value and takes the value's type from its
// signature. The primary template has no body, so a setter of another shape fails to compile
// instead of being converted wrongly.
template <typename V>
struct Stored<void (Controller::*)(uint32, V)>
{
    using Type = V;
};

// A layer field through the controller's setter; `Argument` is how scripts give it (a signed mode is
// kept as its 32 bits).
template <auto Setter, typename Argument>
void SetLayerValue(Animated animated, LayerIndex layer, Argument value)
{
    (animated.pTarget->*Setter)(layer.iIndex, static_cast<typename Stored<decltype(Setter)>::Type>(value));
}

// The result type defaults to the field's own type with reference and const removed. A row can
// name another one, as getSkeletonScale does with Scale to get a default of 1.
template <auto Member, typename Result = std::decay_t<decltype(std::declval<Layer>().*Member)>>
Result GetLayerValue(Animated animated, LayerIndex layer)
{
    // The brace form refuses a narrowing conversion, so a Result that cannot hold the field's type
    // is a compile error.
    return Result{animated->GetLayer(layer.iIndex)->*Member};
}

template <uint8 Flag>
bool GetLayerFlag(Animated animated, LayerIndex layer)
{
    // Compared with 0 to give a real boolean whatever bit the flag occupies.
    return (animated->GetLayer(layer.iIndex)->iFlags & Flag) != 0;
}

// Written out because it carries a fade time besides the level, while SetLayerValue handles
// setters of a single value.
void SetPlaybackLevel(Animated animated, LayerIndex layer, float level, float fadeTime) { animated->SetPlaybackLevel(layer.iIndex, level, fadeTime); }

void MatchPlaybackCursor(Animated animated, LayerIndex layer, LayerIndex other)
{
    // Copies the other layer's cursor once, at the time of the call; it sets up no lasting link
    // between the two layers. Both indexes have the LayerIndex type, so both are held to the layer
    // range.
    animated->SetPlaybackCursor(layer.iIndex, animated->GetLayer(other.iIndex)->fCursor);
}

void SetObjectChannel(Animated animated, ScriptText channel) { animated->SetObjectChannel(channel.ToString()); }

// Held as signed values so that the script's signed track type is compared without a sign
// conversion; a negative type then falls below the range.
constexpr int32 kTranslation = AnimChannel::kTrackTranslation;
constexpr int32 kScale = AnimChannel::kTrackScale;

// The controller flag that a track type selects, 0 for none.
uint32 IgnoredTrackFlag(int32 type)
{
    // Relies on the controller's three ignore flags being consecutive bits in the same order as
    // the track types. The type after translation shifts by 1 and so picks the next flag. The
    // range test also keeps the shift from being negative or too large.
    return type >= kTranslation && type <= kScale ? uint32(Controller::kFlagObjectChannelIgnoreTranslation) << (type - kTranslation) : 0;
}
template <uint32 Flag>
uint32 TranslationOnly(int32 type)
{
    // These switches exist for translation alone. Another type selects 0, which TrackSwitch treats
    // as nothing to change and as false when read.
    return type == kTranslation ? Flag : 0;
}

// A per-track switch of the object channel; `Ignoring` flags are set when the track is not used.
template <uint32 (*Select)(int32), bool Ignoring>
struct TrackSwitch
{
    // `use` is turned over when the flag means ignoring. For UseTrack, use = true gives true !=
    // true, so the ignore flag is cleared; for Incremental, true != false sets the flag.
    static void Set(Animated animated, int32 type, bool use)
    {
        // An unknown track type selects no flag and the call changes nothing.
        if (const uint32 flag = Select(type))
            animated->SetFlags(flag, use != Ignoring);
    }
    static bool Get(Animated animated, int32 type)
    {
        const uint32 flag = Select(type);
        // The same inversion as in Set, so a value reads back as it was written. With UseTrack a
        // clear flag gives false != true, which means the track is used. The leading test keeps an
        // unknown type from reading as used.
        return flag && ((animated->GetFlags() & flag) != 0) != Ignoring;
    }
};
using UseTrack = TrackSwitch<&IgnoredTrackFlag, true>;
using Incremental = TrackSwitch<&TranslationOnly<Controller::kFlagObjectChannelIncrementalTranslation>, false>;
using FullLevels = TrackSwitch<&TranslationOnly<Controller::kFlagObjectChannelFullPlaybackLevels>, false>;

// One flag of the whole controller, with no layer and no inversion. Playback uses the Set half
// only, as it has no getter row.
template <uint32 Flag>
struct ControllerSwitch
{
    static void Set(Animated animated, bool on) { animated->SetFlags(Flag, on); }
    static bool Get(Animated animated) { return (animated->GetFlags() & Flag) != 0; }
};
using IgnoreJointsScale = ControllerSwitch<Controller::kFlagIgnoreJointsScaleTracks>;

// The clip of the bank under the key a script gives: its 32 bits, so a negative one finds none in
// practice.
const AnimClip* ClipOf(const Controller& controller, int32 index)
{
    const AnimBank* bank = controller.GetAnimBank();
    // A controller without a bank and a bank without that clip give the same null, so callers test
    // once.
    return bank ? bank->GetClip(uint32(index)) : nullptr;
}

// Shares the lookup between the clip queries; `Read` runs only on a clip that exists. Without one
// the answer is a value-initialized Result: 0 for the numbers, a null pointer for the name.
template <typename Result, Result (*Read)(const AnimClip&)>
Result ReadClip(Animated animated, int32 index)
{
    const AnimClip* clip = ClipOf(*animated.pTarget, index);
    return clip ? Read(*clip) : Result{};
}
uint32 FirstKeyFrame(const AnimClip& clip) { return clip.GetFirstKeyFrame(); }
uint32 LastKeyFrame(const AnimClip& clip) { return clip.GetLastKeyFrame(); }
uint32 ChannelCount(const AnimClip& clip) { return clip.GetChannels().GetCount(); }
// Gives the clip's own buffer and not a copy, so the text lasts no longer than the clip's name
// does.
const char* ClipName(const AnimClip& clip) { return clip.GetName().GetBuffer(); }

const AnimChannel* ChannelAt(Animated animated, int32 index, uint32 channel)
{
    const AnimClip* clip = ClipOf(*animated.pTarget, index);
    // The channel is checked against the count before GetAt. The pointer leads into the clip's own
    // array and is meant for use within the call.
    return clip && channel < clip->GetChannels().GetCount() ? &clip->GetChannels().GetAt(channel) : nullptr;
}

const char* GetClipChannelName(Animated animated, int32 index, uint32 channel)
{
    const AnimChannel* found = ChannelAt(animated, index, channel);
    // Points into the channel's name, or to a literal when there is no such channel, so the caller
    // gets a readable text either way.
    return found ? found->GetName().GetBuffer() : "";
}

// The type's low byte names a bit of the channel's flags word, whose low half is the track mask.
bool GetClipChannelHasTrack(Animated animated, int32 index, uint32 channel, int32 type)
{
    const AnimChannel* found = ChannelAt(animated, index, channel);
    // Keeping the low byte makes type 258 the same as 2, while -1 becomes 255 and is turned away
    // by the range test below.
    const uint8 bit = uint8(type);
    // The limit of 32 must come before the shift, since shifting a 32-bit value by 32 or more is
    // undefined in C++. For type 2 the flags move right by 2 and the lowest bit answers.
    return found && bit < 32 && ((uint32(found->GetTrackFlags()) >> bit) & 1u) != 0;
}

constexpr const char* kP = "animation";
using Scale = ScriptDefaulted<float, OneValue>;

// The values come from the engine's own enumerators, so a script constant cannot drift from what
// the controller or the channel expects.
constexpr ScriptAPIConstant kConstants[] = {
    ScriptAPINumber("kPlaybackModeOnce", Controller::kPlaybackModeOnce),
    ScriptAPINumber("kPlaybackModeOnceReversed", Controller::kPlaybackModeOnceReversed),
    ScriptAPINumber("kPlaybackModeLoop", Controller::kPlaybackModeLoop),
    ScriptAPINumber("kPlaybackModeLoopReversed", Controller::kPlaybackModeLoopReversed),
    ScriptAPINumber("kPlaybackModeLoopMirrored", Controller::kPlaybackModeLoopMirrored),
    ScriptAPINumber("kPlaybackBlendModeDefault", Controller::kPlaybackBlendModeDefault),
    ScriptAPINumber("kPlaybackBlendModeAdditive", Controller::kPlaybackBlendModeAdditive),
    ScriptAPINumber("kTrackTypeTranslation", AnimChannel::kTrackTranslation),
    ScriptAPINumber("kTrackTypeRotation", AnimChannel::kTrackRotation),
    ScriptAPINumber("kTrackTypeScale", AnimChannel::kTrackScale)};

// Named once because two rows bind it, the current name and the retired one, which therefore
// cannot come to differ.
constexpr auto kSetCurrentClip = &SetLayerValue<&Controller::SetCurrentClip, uint32>;

// Each row ties a function to its script name, its result text and its argument text. The argument
// text is written by hand next to the bound function, so a change to a signature needs the same
// change here.
constexpr ScriptAPIFunction kFunctions[] = {
    ScriptAPIRow<kSetCurrentClip>(kP, "setCurrentClip", "", "hObject, nBlendLayer, nClipIndex"),
    ScriptAPIRow<&GetLayerValue<&Layer::iClipIndex>>(kP, "getCurrentClip", "nClipIndex", "hObject, nBlendLayer"),
    ScriptAPIRow<&SetLayerValue<&Controller::SetPlaybackSpeed, float>>(kP, "setPlaybackSpeed", "", "hObject, nBlendLayer, nSpeed"),
    ScriptAPIRow<&GetLayerValue<&Layer::fSpeed>>(kP, "getPlaybackSpeed", "nSpeed", "hObject, nBlendLayer"),
    ScriptAPIRow<&SetPlaybackLevel>(kP, "setPlaybackLevel", "", "hObject, nBlendLayer, nLevel, nFadeTime = 0.0"),
    ScriptAPIRow<&GetLayerValue<&Layer::fLevel>>(kP, "getPlaybackLevel", "nLevel", "hObject, nBlendLayer"),
    ScriptAPIRow<&SetLayerValue<&Controller::SetPlaybackKeyFrameBegin, uint32>>(kP, "setPlaybackKeyFrameBegin", "", "hObject, nBlendLayer, nKeyFrame"),
    ScriptAPIRow<&GetLayerValue<&Layer::iKeyFrameBegin>>(kP, "getPlaybackKeyFrameBegin", "nKeyFrame", "hObject, nBlendLayer"),
    ScriptAPIRow<&SetLayerValue<&Controller::SetPlaybackKeyFrameEnd, uint32>>(kP, "setPlaybackKeyFrameEnd", "", "hObject, nBlendLayer, nKeyFrame"),
    ScriptAPIRow<&GetLayerValue<&Layer::iKeyFrameEnd>>(kP, "getPlaybackKeyFrameEnd", "nKeyFrame", "hObject, nBlendLayer"),
    ScriptAPIRow<&SetLayerValue<&Controller::SetPlaybackMode, int32>>(kP, "setPlaybackMode", "", "hObject, nBlendLayer, kMode"),
    ScriptAPIRow<&GetLayerValue<&Layer::iPlaybackMode>>(kP, "getPlaybackMode", "kMode", "hObject, nBlendLayer"),
    ScriptAPIRow<&SetLayerValue<&Controller::SetPlaybackBlendMode, int32>>(kP, "setPlaybackBlendMode", "", "hObject, nBlendLayer, kBlendMode"),
    ScriptAPIRow<&GetLayerValue<&Layer::iBlendMode>>(kP, "getPlaybackBlendMode", "kBlendMode", "hObject, nBlendLayer"),
    ScriptAPIRow<&SetLayerValue<&Controller::SetPlaybackCursor, float>>(kP, "setPlaybackCursor", "", "hObject, nBlendLayer, nCursor"),
    ScriptAPIRow<&GetLayerValue<&Layer::fCursor>>(kP, "getPlaybackCursor", "nValue", "hObject, nBlendLayer"),
    ScriptAPIRow<&MatchPlaybackCursor>(kP, "matchPlaybackCursor", "", "hObject, nBlendLayer, nOtherBlendLayer"),
    ScriptAPIRow<&SetLayerValue<&Controller::SetSkeletonScale, float>>(kP, "setSkeletonScale", "", "hObject, nBlendLayer, nScale"),
    ScriptAPIRow<&GetLayerValue<&Layer::fSkeletonScale, Scale>>(kP, "getSkeletonScale", "nScale", "hObject, nBlendLayer"),
    ScriptAPIRow<&SetObjectChannel>(kP, "setObjectChannel", "", "hObject, sChannel"),
    ScriptAPIRow<&UseTrack::Set>(kP, "setObjectChannelUseTrack", "", "hObject, kTrackType, bUse"),
    ScriptAPIRow<&UseTrack::Get>(kP, "getObjectChannelUseTrack", "bUse", "hObject, kTrackType"),
    ScriptAPIRow<&Incremental::Set>(kP, "setObjectChannelUseTrackIncrementalUpdates", "", "hObject, kTrackType, bUse"),
    ScriptAPIRow<&Incremental::Get>(kP, "getObjectChannelUseTrackIncrementalUpdates", "bUse", "hObject, kTrackType"),
    ScriptAPIRow<&FullLevels::Set>(kP, "setObjectChannelUseTrackFullPlaybackLevels", "", "hObject, kTrackType, bUse"),
    ScriptAPIRow<&FullLevels::Get>(kP, "getObjectChannelUseTrackFullPlaybackLevels", "bUse", "hObject, kTrackType"),
    ScriptAPIRow<&ReadClip<uint32, &FirstKeyFrame>>(kP, "getClipKeyFrameRangeMin", "nKeyFrame", "hObject, nClipIndex"),
    ScriptAPIRow<&ReadClip<uint32, &LastKeyFrame>>(kP, "getClipKeyFrameRangeMax", "nKeyFrame", "hObject, nClipIndex"),
    ScriptAPIRow<&ReadClip<uint32, &ChannelCount>>(kP, "getClipChannelCount", "nClipCount", "hObject, nClipIndex"),
    ScriptAPIRow<&GetClipChannelName>(kP, "getClipChannelName", "sName", "hObject, nClipIndex, nChannelIndex"),
    ScriptAPIRow<&GetClipChannelHasTrack>(kP, "getClipChannelHasTrack", "bYes", "hObject, nClipIndex, nChannelIndex, kTrackType"),
    ScriptAPIRow<&ReadClip<const char*, &ClipName>>(kP, "getClipName", "sName", "hObject, nClipIndex"),
    ScriptAPIRow<&SetLayerValue<&Controller::SetPlaybackIgnoreNotAnimatedChannels, bool>>(kP, "setPlaybackIgnoreNotAnimatedChannels", "",
                                                                                        "hObject, nBlendLayer, bIgnore"),
    ScriptAPIRow<&GetLayerFlag<Controller::kLayerFlagIgnoreNotAnimatedChannels>>(kP, "getPlaybackIgnoreNotAnimatedChannels", "bIgnore",
                                                                                 "hObject, nBlendLayer"),
    ScriptAPIRow<&SetLayerValue<&Controller::SetPlaybackIgnoreIfCursorOutOfRange, bool>>(kP, "setPlaybackIgnoreIfCursorOutOfRange", "",
                                                                                        "hObject, nBlendLayer, bIgnore"),
    ScriptAPIRow<&GetLayerFlag<Controller::kLayerFlagIgnoreIfCursorOutOfRange>>(kP, "getPlaybackIgnoreIfCursorOutOfRange", "bIgnore",
                                                                                "hObject, nBlendLayer"),
    ScriptAPIRow<&IgnoreJointsScale::Set>(kP, "setPlaybackIgnoreJointsScaleTracks", "", "hObject, bIgnore"),
    ScriptAPIRow<&IgnoreJointsScale::Get>(kP, "getPlaybackIgnoreJointsScaleTracks", "bIgnore", "hObject"),
    ScriptAPIRow<&ControllerSwitch<Controller::kFlagPlaybackEnabled>::Set>(kP, "enablePlayback", "", "hObject, bEnable")};

// The retired name of setCurrentClip, for scripts only.
constexpr ScriptAPIFunction kDeprecated[] = {
    ScriptAPIRow<kSetCurrentClip, ScriptRowFaces::kLuaOnly>(kP, "changeClip", "", "hObject, nBlendLayer, nClipIndex", 1)};

// Constant initialization puts the package in place before any dynamic initializer runs, so other
// static objects may ask for it at startup. The empty braces are the place of the internal list,
// which this package does not fill.
constinit const ScriptAPIPackage oPackage("animation", ScriptAPIPackage::MakeList(kFunctions, kConstants), {},
                                          ScriptAPIPackage::MakeList(kDeprecated));
}
}

const ScriptAPIPackage& AIScriptAPI_Animation::GetInstance() { return AnimationPackage::oPackage; }
}
