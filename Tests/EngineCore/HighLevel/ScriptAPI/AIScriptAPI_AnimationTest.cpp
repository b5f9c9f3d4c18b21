/*
 * Checks the animation script package by calling its functions and comparing their results, as
 * text, with expected values, through Lua and through the native callbacks. The fixture builds two
 * clips, a bank, three objects and their handles; the tests then list calls in sequences or step
 * the controller directly and read its layers and flags back. The state lives in the controllers,
 * so the calls of one sequence build on each other and their order matters. Sequences that change
 * the dancer hand Reset to ExpectSequence, so that a pass can start again from a new controller.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Animation.h"

#include "Tests/Support/AnimControllerTestSupport.h"
#include "Tests/Support/ScriptPackageTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using namespace Testing;
using Controller = AnimController;
using Values = std::vector<std::string>;

// "Dancer" plays a bank of two clips: "Walk" under key 3 (frames 5 to 20; the channel "Root" moves
// and turns, "Arm" turns) and "Jump" under key 7 (frames 10 to 40; "Root" scales). "Bare" has a
// controller without a bank; "Still" has no controller.
class AIScriptAPI_AnimationTest : public AnimatedObjectTest<ScriptPackageTest>
{
protected:
    AIScriptAPI_AnimationTest() : AnimatedObjectTest<ScriptPackageTest>(AIScriptAPI_Animation::GetInstance()) {}

    // The order matters: the clips must exist before the bank, the bank before the dancer's
    // controller, and the objects before the handles that name them.
    void SetUp() override
    {
        AnimatedObjectTest<ScriptPackageTest>::SetUp();
        AnimClip* walk = Make<AnimClip>();
        walk->SetName(String("Walk"));
        // Root's keys alone set the range of this clip, 5 to 20, which the tests expect as first
        // and last frame.
        AddTranslations(walk, "Root", {{5, Vector3()}, {20, Vector3(0.0f, 0.0f, 3.0f)}});
        AddRotations(walk, "Root", {{5, Quaternion()}, {20, Quaternion()}});
        // Arm's keys 8 and 12 lie inside Root's 5 to 20 and so leave the clip's range as it is.
        // Arm gets no translations, which lets the track queries tell the two channels apart.
        AddRotations(walk, "Arm", {{8, Quaternion()}, {12, Quaternion()}});
        AnimClip* jump = Make<AnimClip>();
        jump->SetName(String("Jump"));
        AddScales(jump, "Root", {{10, Vector3(1.0f, 1.0f, 1.0f)}, {40, Vector3(2.0f, 2.0f, 2.0f)}});
        // No clip stands under key 0, yet 0 is the clip index a new layer has. The tests use this
        // gap to tell a clip that is merely stored from one found in the bank.
        pBank = MakeBank({{3, walk}, {7, jump}});
        pDancer = NewAnimated(pBank, pDancerObject);
        pBare = NewAnimated(nullptr, pBareObject);
        pStill = New();
        // A handle of the call before this one: its index is reused by the dancer's new handle.
        oStale = H(pDancerObject);
        // Must come after oStale is taken and before the handles below. The dancer is again the
        // first object added, so it gets the same index as before, and oStale can be refused only
        // for belonging to the earlier call, not for an empty index.
        oHandles.Clear();
        oDancer = H(pDancerObject);
        oBare = H(pBareObject);
        oStill = H(pStill);
    }

    // The dancer as a new controller over its bank stands.
    void Reset()
    {
        // This destroys the controller pDancer points at, so the pointer has to be fetched again
        // below. References got from Layer before a Reset must not be used after it.
        pDancerObject->DestroyAnimController();
        ASSERT_TRUE(pDancerObject->CreateAnimController());
        pDancer = pDancerObject->GetAnimController();
        // Setting the bank gives layer 0 the range 5 to 20 and puts its cursor on 5. Tests that
        // count frames after a Reset start from these numbers.
        pDancer->SetAnimBank(pBank);
    }
    // The index must be 0 to 7, since the pointer is dereferenced without a check. The reference
    // shows the live layer, so a test that wants the earlier state has to copy it.
    const Controller::BlendLayer& Layer(uint32 index) const { return *pDancer->GetLayer(index); }

    Object* pDancerObject = nullptr;
    Object* pBareObject = nullptr;
    Object* pStill = nullptr;
    Controller* pDancer = nullptr;
    Controller* pBare = nullptr;
    AnimBank* pBank = nullptr;
    // Handles as scripts would pass them. The object behind oStale is still alive, so a call that
    // refuses it does so because of the handle itself.
    QelX::AIVariable oDancer, oBare, oStill, oStale;
};

// Pins the names, counts and numbers that scripts depend on, so adding or removing a function or
// constant means changing the counts here too.
TEST_F(AIScriptAPI_AnimationTest, ThePackageListsItsFunctionsConstantsAndRetiredName)
{
    ExpectRegisteredBetween("ai", "application");
    EXPECT_EQ(rPackage.GetFunctionCount(), 39u);
    EXPECT_EQ(ExpectPublicRowsRegistered(), 39u);
    EXPECT_EQ(rPackage.GetInternalFunctionCount(), 0u);
    EXPECT_EQ(rPackage.GetInternalConstantCount(), 0u);
    // Scripts may hold these as plain numbers, so the values are compared and not just the names.
    // Modes and blend modes count from 0, track types from 1, which leaves 0 free to name no
    // track.
    EXPECT_EQ(RunLua("animation.kPlaybackModeOnce, animation.kPlaybackModeOnceReversed, animation.kPlaybackModeLoop, "
                     "animation.kPlaybackModeLoopReversed, animation.kPlaybackModeLoopMirrored, animation.kPlaybackBlendModeDefault, "
                     "animation.kPlaybackBlendModeAdditive, animation.kTrackTypeTranslation, animation.kTrackTypeRotation, "
                     "animation.kTrackTypeScale"),
              (Values{"0", "1", "2", "3", "4", "0", "1", "1", "2", "3"}));
    // Five modes, two blend modes and three track types make 10, so a constant added without a
    // value check above fails here.
    EXPECT_EQ(rPackage.GetConstantCount(), 10u);

    ASSERT_EQ(rPackage.GetDeprecatedFunctionCount(), 1u);
    const ScriptAPIFunction* retired = rPackage.GetDeprecatedFunctionAt(0);
    EXPECT_STREQ(retired->pName, "changeClip");
    EXPECT_STREQ(retired->pArguments, "hObject, nBlendLayer, nClipIndex");
    EXPECT_STREQ(retired->pResults, "");
    EXPECT_EQ(retired->iFlags, 1u);
    // Without a native callback the retired name can be called from Lua only, which is why the
    // test that runs both names uses RunLua for them.
    EXPECT_EQ(retired->pNativeCallback, nullptr);
    EXPECT_EQ(rPackage.GetDeprecatedConstantCount(), 0u);
    const ScriptAPIFunction* const rows = rPackage.GetFunctionAt(0);
    // Searches by name, so the row may move within the table. The table is read as one array
    // starting at row 0.
    const auto current = std::find_if(rows, rows + rPackage.GetFunctionCount(), [](const ScriptAPIFunction& row) { return std::string(row.pName) == "setCurrentClip"; });
    ASSERT_NE(current, rows + rPackage.GetFunctionCount());
    // Both names must share one callback, so that old scripts get exactly what setCurrentClip
    // does.
    EXPECT_EQ(current->pCallback, retired->pCallback);
}

// A new controller's layers as scripts read them: layer 0 at full level, the others silent.
TEST_F(AIScriptAPI_AnimationTest, ANewControllerReadsItsDefaults)
{
    // The first and the last valid layer stand for the rest; the playback level is the only value
    // expected to differ between them.
    for (const QelX::AIVariable& layer : {Number(0), Number(7)})
    {
        const bool first = layer.fNumber == 0.0f;
        // Without a bank the layer keeps its built-in range 0 to 1 with the cursor at 1, the end
        // of that range. Mode 2 is the plain loop.
        ExpectSequence({{"getCurrentClip", {oBare, layer}, {"0"}},
                        {"getPlaybackSpeed", {oBare, layer}, {"60"}},
                        {"getPlaybackLevel", {oBare, layer}, {first ? "1" : "0"}},
                        {"getPlaybackKeyFrameBegin", {oBare, layer}, {"0"}},
                        {"getPlaybackKeyFrameEnd", {oBare, layer}, {"1"}},
                        {"getPlaybackMode", {oBare, layer}, {"2"}},
                        {"getPlaybackBlendMode", {oBare, layer}, {"0"}},
                        {"getPlaybackCursor", {oBare, layer}, {"1"}},
                        {"getSkeletonScale", {oBare, layer}, {"1"}},
                        {"getPlaybackIgnoreNotAnimatedChannels", {oBare, layer}, {"true"}},
                        {"getPlaybackIgnoreIfCursorOutOfRange", {oBare, layer}, {"true"}}});
    }
    // The switches without a layer argument are read from the bare object; the dancer then shows
    // what a bank adds. Its smallest key is 3, so layer 0 gets the range 5 to 20 of "Walk",
    // although no clip was chosen for it.
    ExpectSequence({{"getObjectChannelUseTrack", {oBare, Number(1)}, {"true"}},
                    {"getObjectChannelUseTrack", {oBare, Number(2)}, {"true"}},
                    {"getObjectChannelUseTrack", {oBare, Number(3)}, {"true"}},
                    {"getObjectChannelUseTrackIncrementalUpdates", {oBare, Number(1)}, {"false"}},
                    {"getObjectChannelUseTrackFullPlaybackLevels", {oBare, Number(1)}, {"false"}},
                    {"getPlaybackIgnoreJointsScaleTracks", {oBare}, {"false"}},
                    // The bank's clip of the smallest key gives layer 0 its range.
                    {"getPlaybackKeyFrameBegin", {oDancer, Number(0)}, {"5"}},
                    {"getPlaybackKeyFrameEnd", {oDancer, Number(0)}, {"20"}},
                    {"getPlaybackCursor", {oDancer, Number(0)}, {"5"}},
                    // A nil layer is layer 0.
                    {"getPlaybackCursor", {oDancer, QelX::AIVariable()}, {"5"}}});
}

// An object without controller, handles that name none (nil, a number, a scene, unknown, one of an
// earlier call) and layers outside 0..7: getters give their defaults, full count, and setters
// change nothing.
TEST_F(AIScriptAPI_AnimationTest, WithoutControllerOrLayerGettersGiveDefaultsAndSettersDoNothing)
{
    // Points at the dancer itself but under the scene kind, so the calls must refuse it by its
    // kind; the object behind it would be a usable one.
    const QelX::AIVariable scene = Testing::Handle(oHandles.AddHandle(ScriptHandleTable::kKindScene, pDancerObject));
    // A copy, not a reference: it has to keep the values from before the calls for the comparison
    // at the end.
    const Controller::BlendLayer before = Layer(0);
    const uint32 flags = pDancer->GetFlags();
    struct Target
    {
        QelX::AIVariable oObject;
        QelX::AIVariable oLayer;
    };
    // Each target has one thing wrong, either the object or the layer. The number holds the
    // dancer's handle value without being a handle, and 1e10 is beyond what 32 bits can hold, so
    // it must not end up as some valid layer.
    for (const Target& target : {Target{oStill, Number(0)}, Target{QelX::AIVariable(), Number(0)}, Target{scene, Number(0)},
                                 Target{Number(float(oDancer.iHandle)), Number(0)}, Target{Testing::Handle(999), Number(0)},
                                 Target{oStale, Number(0)}, Target{oDancer, Number(8)}, Target{oDancer, Number(-1)},
                                 Target{oDancer, Number(1e10f)}})
    {
        const QelX::AIVariable& o = target.oObject;
        const QelX::AIVariable& l = target.oLayer;
        // The defaults are not all 0 or false: the skeleton scale gives 1. Some setters write the
        // very value the getter gives anyway, such as mode 0 or false, so a refused call shows
        // only in the comparison with the copy of layer 0 below.
        ExpectSequence({{"setCurrentClip", {o, l, Number(7)}, {}},
                        {"getCurrentClip", {o, l}, {"0"}},
                        {"setPlaybackSpeed", {o, l, Number(5)}, {}},
                        {"getPlaybackSpeed", {o, l}, {"0"}},
                        {"setPlaybackLevel", {o, l, Number(0.5f)}, {}},
                        {"getPlaybackLevel", {o, l}, {"0"}},
                        {"setPlaybackKeyFrameBegin", {o, l, Number(9)}, {}},
                        {"getPlaybackKeyFrameBegin", {o, l}, {"0"}},
                        {"setPlaybackKeyFrameEnd", {o, l, Number(6)}, {}},
                        {"getPlaybackKeyFrameEnd", {o, l}, {"0"}},
                        {"setPlaybackMode", {o, l, Number(0)}, {}},
                        {"getPlaybackMode", {o, l}, {"0"}},
                        {"setPlaybackBlendMode", {o, l, Number(1)}, {}},
                        {"getPlaybackBlendMode", {o, l}, {"0"}},
                        {"setPlaybackCursor", {o, l, Number(12)}, {}},
                        {"getPlaybackCursor", {o, l}, {"0"}},
                        {"matchPlaybackCursor", {o, l, Number(1)}, {}},
                        {"setSkeletonScale", {o, l, Number(3)}, {}},
                        {"getSkeletonScale", {o, l}, {"1"}},
                        {"setPlaybackIgnoreNotAnimatedChannels", {o, l, Boolean(false)}, {}},
                        {"getPlaybackIgnoreNotAnimatedChannels", {o, l}, {"false"}},
                        {"setPlaybackIgnoreIfCursorOutOfRange", {o, l, Boolean(false)}, {}},
                        {"getPlaybackIgnoreIfCursorOutOfRange", {o, l}, {"false"}}});
        // Three targets pair the valid dancer with a bad layer. The functions below take no layer
        // and would really change the dancer, so only the targets with a bad object go on.
        if (o.iHandle == oDancer.iHandle && o.iType == oDancer.iType)
            continue;
        // The getter of the channel tracks gives false here, while a new controller reads true.
        // That tells a missing controller from default settings.
        ExpectSequence({{"setObjectChannel", {o, Text("Root")}, {}},
                        {"setObjectChannelUseTrack", {o, Number(1), Boolean(false)}, {}},
                        {"getObjectChannelUseTrack", {o, Number(1)}, {"false"}},
                        {"setObjectChannelUseTrackIncrementalUpdates", {o, Number(1), Boolean(true)}, {}},
                        {"getObjectChannelUseTrackIncrementalUpdates", {o, Number(1)}, {"false"}},
                        {"setObjectChannelUseTrackFullPlaybackLevels", {o, Number(1), Boolean(true)}, {}},
                        {"getObjectChannelUseTrackFullPlaybackLevels", {o, Number(1)}, {"false"}},
                        {"getClipKeyFrameRangeMin", {o, Number(3)}, {"0"}},
                        {"getClipKeyFrameRangeMax", {o, Number(3)}, {"0"}},
                        {"getClipChannelCount", {o, Number(3)}, {"0"}},
                        {"getClipChannelName", {o, Number(3), Number(0)}, {"''"}},
                        {"getClipChannelHasTrack", {o, Number(3), Number(0), Number(2)}, {"false"}},
                        {"getClipName", {o, Number(3)}, {"''"}},
                        {"setPlaybackIgnoreJointsScaleTracks", {o, Boolean(true)}, {}},
                        {"getPlaybackIgnoreJointsScaleTracks", {o}, {"false"}},
                        {"enablePlayback", {o, Boolean(false)}, {}}});
    }
    // Layer 1 tried to match a layer outside 0..7.
    ExpectSequence({{"matchPlaybackCursor", {oDancer, Number(1), Number(8)}, {}},
                    {"matchPlaybackCursor", {oDancer, Number(1), Number(-1)}, {}},
                    {"getPlaybackCursor", {oDancer, Number(1)}, {"1"}}});

    // A reference to the live layer, read once all calls are done. Layer 0 starts with mode 2 and
    // the range 5 to 20, so an accepted setter from the list above would leave a difference.
    const Controller::BlendLayer& after = Layer(0);
    EXPECT_EQ(after.iClipIndex, before.iClipIndex);
    EXPECT_EQ(after.fSpeed, before.fSpeed);
    EXPECT_EQ(after.fLevel, before.fLevel);
    EXPECT_EQ(after.fCursor, before.fCursor);
    EXPECT_EQ(after.iKeyFrameBegin, before.iKeyFrameBegin);
    EXPECT_EQ(after.iKeyFrameEnd, before.iKeyFrameEnd);
    EXPECT_EQ(after.iPlaybackMode, before.iPlaybackMode);
    EXPECT_EQ(after.iFlags, before.iFlags);
    EXPECT_EQ(pDancer->GetFlags(), flags);
    // The ID 0 means that no object channel is set; had one of the calls been accepted, it would
    // be the key of "Root".
    EXPECT_EQ(pDancer->GetObjectChannelID(), 0u);
    EXPECT_FALSE(pStill->GetAnimController());
}

// Runs the same steps under the current and the retired name, then checks the layer's flags
// through the native callback, since scripts cannot read those.
TEST_F(AIScriptAPI_AnimationTest, ANewClipMovesTheCursorToItsFirstFrameAndAnUnknownOneKeepsTheRange)
{
    // changeClip stands in the table of deprecated functions, so it has to be bound before the
    // second pass can call it from Lua.
    BindDeprecatedFunctions();
    for (const char* name : {"setCurrentClip", "changeClip"})
    {
        SCOPED_TRACE(name);
        // Cursor 12 here and 9 on layer 1 are deliberately not 5, the first frame of "Walk", so
        // that a restart would be visible.
        pDancer->SetPlaybackCursor(0, 12.0f);
        pDancer->SetCurrentClip(1, 3);
        pDancer->SetPlaybackCursor(1, 9.0f);
        const std::string call = std::string("animation.") + name + " ( hDancer, ";
        SetGlobal("hDancer", pDancerObject);
        // The clip layer 0 plays already (key 0 is not in the bank: the range stayed the first clip's).
        EXPECT_EQ(RunLua(call + "0, 0 )"), Values{});
        EXPECT_EQ(RunLua("animation.getPlaybackCursor ( hDancer, 0 )"), Values{"12"});
        EXPECT_EQ(RunLua(call + "1, 3 )"), Values{});
        // Key 3 is in the bank, so the unchanged 9 shows that choosing the clip already playing
        // does not restart it; a restart would give 5.
        EXPECT_EQ(RunLua("animation.getPlaybackCursor ( hDancer, 1 )"), Values{"9"});
        // A clip of the bank: its range, from its first frame.
        EXPECT_EQ(RunLua(call + "1, 7 )"), Values{});
        EXPECT_EQ(RunLua("animation.getCurrentClip ( hDancer, 1 ), animation.getPlaybackKeyFrameBegin ( hDancer, 1 ), "
                         "animation.getPlaybackKeyFrameEnd ( hDancer, 1 ), animation.getPlaybackCursor ( hDancer, 1 )"),
                  (Values{"7", "10", "40", "10"}));
        // A key the bank lacks is stored; range and cursor stay.
        EXPECT_EQ(RunLua(call + "1, 5 )"), Values{});
        EXPECT_EQ(RunLua("animation.getCurrentClip ( hDancer, 1 ), animation.getPlaybackKeyFrameBegin ( hDancer, 1 ), "
                         "animation.getPlaybackKeyFrameEnd ( hDancer, 1 ), animation.getPlaybackCursor ( hDancer, 1 )"),
                  (Values{"5", "10", "40", "10"}));
        // A negative index reads as clip 0.
        EXPECT_EQ(RunLua(call + "1, -3 )"), Values{});
        // The bank has no clip 0, so this too only stores an index and finds no range.
        EXPECT_EQ(RunLua("animation.getCurrentClip ( hDancer, 1 )"), Values{"0"});
        pDancer->SetCurrentClip(0, 0);
        pDancer->SetCurrentClip(1, 0);
    }

    // The native face: a played-out layer plays again from the new clip's start, forward.
    pDancer->SetPlaybackKeyFrameEnd(2, 0);
    // With the range cut to 0 to 0, the mirrored loop turns round at its first step and clears the
    // forward flag. Once mode then finds the cursor standing at the end and plays out. The mode
    // and the cursor must be set before the last step, as setting them clears the out-of-range
    // flag again.
    pDancer->SetPlaybackMode(2, Controller::kPlaybackModeLoopMirrored);
    pDancer->ProgressLayers(0.1f);
    pDancer->SetPlaybackMode(2, Controller::kPlaybackModeOnce);
    pDancer->SetPlaybackCursor(2, 0.0f);
    pDancer->ProgressLayers(0.1f);
    // Asserted rather than expected: if the layer were not both played out and turned backward
    // here, the check after the clip change would prove nothing.
    ASSERT_EQ(Layer(2).iFlags & (Controller::kLayerFlagOutOfRange | Controller::kLayerFlagForward), Controller::kLayerFlagOutOfRange);
    EXPECT_EQ(RunNative("setCurrentClip", {oDancer, Number(2), Number(3)}), Values{});
    // The new clip has to change both flags, clearing out-of-range and setting forward; otherwise
    // the layer would stay stopped or run away from its new start.
    EXPECT_EQ(Layer(2).iFlags & (Controller::kLayerFlagOutOfRange | Controller::kLayerFlagForward), Controller::kLayerFlagForward);
    EXPECT_EQ(RunNative("getPlaybackCursor", {oDancer, Number(2)}), Values{"5"});
    EXPECT_TRUE(pDancer->IsPoseDirty());
}

TEST_F(AIScriptAPI_AnimationTest, LevelsAreClampedAndFadeOverTheirTime)
{
    // Sets a level through one of the two routes, lets the given seconds pass and reads the level
    // back. The optional fade time travels in the list of further arguments, so an empty list
    // tests the call without it.
    const auto fade = [&](bool native, float level, std::vector<QelX::AIVariable> more, float after) {
        // Each call starts from level 0, whatever the one before left, so the result depends on
        // its own target and times alone.
        pDancer->SetPlaybackLevel(1, 0.0f, 0.0f);
        std::vector<QelX::AIVariable> arguments{oDancer, Number(1), Number(level)};
        arguments.insert(arguments.end(), more.begin(), more.end());
        if (native)
            RunNative("setPlaybackLevel", arguments);
        else
            RunLua(LuaCallOf("setPlaybackLevel", arguments));
        // A step of 0 seconds lets no fade advance, so with it the level read back is the one the
        // setter applied at once.
        pDancer->ProgressLayers(after);
        return native ? RunNative("getPlaybackLevel", {oDancer, Number(1)}) : RunLua(LuaCallOf("getPlaybackLevel", {oDancer, Number(1)}));
    };
    for (bool native : {false, true})
    {
        SCOPED_TRACE(native ? "native" : "Lua");
        EXPECT_EQ(fade(native, 1.5f, {}, 0.0f), Values{"1"});
        EXPECT_EQ(fade(native, -2.0f, {}, 0.0f), Values{"0"});
        EXPECT_EQ(fade(native, 0.7f, {}, 0.0f), Values{"0.7"});
        // Half of a half-second fade.
        EXPECT_EQ(fade(native, 1.0f, {Number(0.5f)}, 0.25f), Values{"0.5"});
        // The step is longer than the fade, 0.75 against 0.5 seconds, and the level must stop at
        // its target.
        EXPECT_EQ(fade(native, 1.0f, {Number(0.5f)}, 0.75f), Values{"1"});
        // Below a microsecond, at once.
        EXPECT_EQ(fade(native, 0.8f, {Number(0.0000009f)}, 0.0f), Values{"0.8"});
        // Exactly a microsecond already counts as a fade: no time has passed, so the level is
        // still 0, where the slightly shorter time above jumps to 0.8.
        EXPECT_EQ(fade(native, 0.8f, {Number(0.000001f)}, 0.0f), Values{"0"});
        // A nil fade time is none.
        EXPECT_EQ(fade(native, 0.4f, {QelX::AIVariable()}, 0.0f), Values{"0.4"});
    }
}

TEST_F(AIScriptAPI_AnimationTest, RangesPullTheCursorAndOnceModeStopsAtTheEnd)
{
    // End 12 pulls the cursor back from 15, then begin 13 pushes it up to 13. That begin is
    // accepted although it lies past the end, so callers must not assume an ordered range.
    // matchPlaybackCursor changes the layer named first and reads the one named second: layer 2
    // takes -2.25 from layer 1.
    ExpectSequence({{"setPlaybackCursor", {oDancer, Number(0), Number(15)}, {}},
                    {"setPlaybackKeyFrameEnd", {oDancer, Number(0), Number(12)}, {}},
                    {"getPlaybackCursor", {oDancer, Number(0)}, {"12"}},
                    {"setPlaybackKeyFrameBegin", {oDancer, Number(0), Number(13)}, {}},
                    {"getPlaybackCursor", {oDancer, Number(0)}, {"13"}},
                    {"getPlaybackKeyFrameBegin", {oDancer, Number(0)}, {"13"}},
                    // Unsigned frames: a negative one is 0; fractions are cut.
                    {"setPlaybackKeyFrameBegin", {oDancer, Number(0), Number(-4)}, {}},
                    {"getPlaybackKeyFrameBegin", {oDancer, Number(0)}, {"0"}},
                    {"setPlaybackKeyFrameEnd", {oDancer, Number(0), Number(20.9f)}, {}},
                    {"getPlaybackKeyFrameEnd", {oDancer, Number(0)}, {"20"}},
                    // The cursor is stored as given, out of range too, fractions kept.
                    {"setPlaybackCursor", {oDancer, Number(0), Number(25.5f)}, {}},
                    {"getPlaybackCursor", {oDancer, Number(0)}, {"25.5"}},
                    {"setPlaybackCursor", {oDancer, Number(1), Number(-2.25f)}, {}},
                    {"matchPlaybackCursor", {oDancer, Number(2), Number(1)}, {}},
                    {"getPlaybackCursor", {oDancer, Number(2)}, {"-2.25"}},
                    {"setPlaybackSpeed", {oDancer, Number(0), Number(-30)}, {}},
                    {"getPlaybackSpeed", {oDancer, Number(0)}, {"-30"}},
                    {"setSkeletonScale", {oDancer, Number(3), Number(-0.5f)}, {}},
                    {"getSkeletonScale", {oDancer, Number(3)}, {"-0.5"}}},
                   [this] { Reset(); });

    // Once forward: a cursor past the end is set back to it by the next step.
    for (bool native : {false, true})
    {
        // The sequence above left other ranges and a speed of -30. The frames counted below need
        // the range 5 to 20 and the default speed of 60 frames a second.
        Reset();
        const auto call = [&](const char* function, std::vector<QelX::AIVariable> arguments) {
            return native ? RunNative(function, arguments) : RunLua(LuaCallOf(function, arguments));
        };
        call("setPlaybackMode", {oDancer, Number(0), Number(Controller::kPlaybackModeOnce)});
        call("setPlaybackCursor", {oDancer, Number(0), Number(30)});
        pDancer->ProgressLayers(0.01f);
        EXPECT_EQ(call("getPlaybackCursor", {oDancer, Number(0)}), Values{"20"});
        // Standing at the end it plays out; the mode or the cursor set again bring it back.
        pDancer->ProgressLayers(0.01f);
        EXPECT_TRUE(Layer(0).iFlags & Controller::kLayerFlagOutOfRange);
        call("setPlaybackMode", {oDancer, Number(0), Number(Controller::kPlaybackModeOnceReversed)});
        // Without this flag cleared the layer would stay stopped, and the reversed step below
        // would not move it.
        EXPECT_FALSE(Layer(0).iFlags & Controller::kLayerFlagOutOfRange);
        pDancer->ProgressLayers(0.1f);
        // At 60 frames a second, 0.1 seconds is 6 frames: from 20 backward to 14.
        EXPECT_EQ(call("getPlaybackCursor", {oDancer, Number(0)}), Values{"14"});
    }
}

// Modes are stored without a range check: fractions are cut, so 2.7 becomes 2, and a negative
// number wraps, so -1 reads back as 4294967295, printed with six digits.
TEST_F(AIScriptAPI_AnimationTest, ModesAreKeptAsTheir32Bits)
{
    ExpectSequence({{"setPlaybackMode", {oDancer, Number(0), Number(4)}, {}},
                    {"getPlaybackMode", {oDancer, Number(0)}, {"4"}},
                    {"setPlaybackMode", {oDancer, Number(0), Number(-1)}, {}},
                    {"getPlaybackMode", {oDancer, Number(0)}, {"4.29497e+09"}},
                    {"setPlaybackMode", {oDancer, Number(0), Number(2.7f)}, {}},
                    {"getPlaybackMode", {oDancer, Number(0)}, {"2"}},
                    {"setPlaybackBlendMode", {oDancer, Number(5), Number(1)}, {}},
                    {"getPlaybackBlendMode", {oDancer, Number(5)}, {"1"}},
                    {"setPlaybackBlendMode", {oDancer, Number(5), Number(-2)}, {}},
                    {"getPlaybackBlendMode", {oDancer, Number(5)}, {"4.29497e+09"}}},
                   [this] { Reset(); });
    // Read natively because the printed text is too coarse: -1 and -2 both show as 4.29497e+09,
    // and only the stored value tells them apart.
    EXPECT_EQ(Layer(5).iBlendMode, 0xFFFFFFFEu);
    // A mode above 4 leaves the cursor where it stands.
    pDancer->SetPlaybackMode(0, 0xFFFFFFFFu);
    pDancer->ProgressLayers(1.0f);
    // A second at 60 frames would have moved the cursor by 60; it still stands on 5, where Reset
    // put it.
    EXPECT_EQ(Layer(0).fCursor, 5.0f);
}

TEST_F(AIScriptAPI_AnimationTest, TheObjectChannelAndItsTracks)
{
    // Type 1 is translation, 2 rotation and 3 scale. Rotation is switched off and on again while
    // scale stays off, so scale alone may leave an ignore flag. For types 0 and 4 the getter's
    // false means that there is no such track, not that one was switched off.
    ExpectSequence({{"setObjectChannelUseTrack", {oDancer, Number(2), Boolean(false)}, {}},
                    {"getObjectChannelUseTrack", {oDancer, Number(2)}, {"false"}},
                    {"getObjectChannelUseTrack", {oDancer, Number(1)}, {"true"}},
                    {"setObjectChannelUseTrack", {oDancer, Number(3), Boolean(false)}, {}},
                    {"setObjectChannelUseTrack", {oDancer, Number(2), Boolean(true)}, {}},
                    {"getObjectChannelUseTrack", {oDancer, Number(2)}, {"true"}},
                    {"getObjectChannelUseTrack", {oDancer, Number(3)}, {"false"}},
                    // Types past 3 or below 1 name no track.
                    {"setObjectChannelUseTrack", {oDancer, Number(4), Boolean(false)}, {}},
                    {"setObjectChannelUseTrack", {oDancer, Number(0), Boolean(false)}, {}},
                    {"getObjectChannelUseTrack", {oDancer, Number(0)}, {"false"}},
                    {"getObjectChannelUseTrack", {oDancer, Number(4)}, {"false"}},
                    // Only translations take incremental updates and full levels.
                    {"setObjectChannelUseTrackIncrementalUpdates", {oDancer, Number(2), Boolean(true)}, {}},
                    {"getObjectChannelUseTrackIncrementalUpdates", {oDancer, Number(2)}, {"false"}},
                    {"getObjectChannelUseTrackIncrementalUpdates", {oDancer, Number(1)}, {"false"}},
                    {"setObjectChannelUseTrackIncrementalUpdates", {oDancer, Number(1), Boolean(true)}, {}},
                    {"getObjectChannelUseTrackIncrementalUpdates", {oDancer, Number(1)}, {"true"}},
                    {"setObjectChannelUseTrackFullPlaybackLevels", {oDancer, Number(3), Boolean(true)}, {}},
                    {"getObjectChannelUseTrackFullPlaybackLevels", {oDancer, Number(1)}, {"false"}},
                    {"setObjectChannelUseTrackFullPlaybackLevels", {oDancer, Number(1), Boolean(true)}, {}},
                    {"getObjectChannelUseTrackFullPlaybackLevels", {oDancer, Number(1)}, {"true"}},
                    {"getObjectChannelUseTrackFullPlaybackLevels", {oDancer, Number(3)}, {"false"}},
                    {"setObjectChannel", {oDancer, Text("Root")}, {}}},
                   [this] { Reset(); });
    // Compares the whole flag word, so a stray bit from types 0 and 4, or from the refused calls
    // on rotation and scale, would show. It relies on the sequence leaving its final state in
    // place.
    EXPECT_EQ(pDancer->GetFlags(), Controller::kFlagPlaybackEnabled | Controller::kFlagObjectChannelIgnoreScale |
                                       Controller::kFlagObjectChannelIncrementalTranslation | Controller::kFlagObjectChannelFullPlaybackLevels);
    EXPECT_STREQ(pDancer->GetObjectChannel().GetBuffer(), "Root");
    // The channel is kept both as text and as the key of its name, so both must follow a change.
    EXPECT_EQ(pDancer->GetObjectChannelID(), NameKey("Root"));

    // A number names the channel by its text; the empty text names none.
    RunNative("setObjectChannel", {oDancer, Number(0.5f)});
    EXPECT_STREQ(pDancer->GetObjectChannel().GetBuffer(), "0.5");
    EXPECT_EQ(pDancer->GetObjectChannelID(), NameKey("0.5"));
    RunLua(LuaCallOf("setObjectChannel", {oDancer, Text("")}));
    EXPECT_EQ(pDancer->GetObjectChannelID(), 0u);
}

TEST_F(AIScriptAPI_AnimationTest, ClipQueriesReadTheBanksClips)
{
    // Channels stand in the order of their keys.
    const bool armFirst = NameKey("Arm") < NameKey("Root");
    const char* first = armFirst ? "'Arm'" : "'Root'";
    const char* second = armFirst ? "'Root'" : "'Arm'";
    const QelX::AIVariable root = Number(armFirst ? 1.0f : 0.0f);
    const QelX::AIVariable arm = Number(armFirst ? 0.0f : 1.0f);
    // Clip and channel indices are cut and clamped before use: 7.9 finds clip 7 and channel -1 is
    // channel 0, but clip -3 becomes 0, which the bank lacks. Type 35 is 32 + 3 and must not wrap
    // round to 3, while 259 is 256 + 3 and its low byte is 3.
    ExpectSequence({{"getClipKeyFrameRangeMin", {oDancer, Number(3)}, {"5"}},
                    {"getClipKeyFrameRangeMax", {oDancer, Number(3)}, {"20"}},
                    {"getClipKeyFrameRangeMin", {oDancer, Number(7.9f)}, {"10"}},
                    {"getClipKeyFrameRangeMax", {oDancer, Number(7)}, {"40"}},
                    {"getClipChannelCount", {oDancer, Number(3)}, {"2"}},
                    {"getClipChannelCount", {oDancer, Number(7)}, {"1"}},
                    {"getClipChannelName", {oDancer, Number(3), Number(0)}, {first}},
                    {"getClipChannelName", {oDancer, Number(3), Number(1)}, {second}},
                    {"getClipChannelName", {oDancer, Number(3), Number(2)}, {"''"}},
                    {"getClipChannelName", {oDancer, Number(3), Number(-1)}, {first}},
                    {"getClipChannelHasTrack", {oDancer, Number(3), root, Number(1)}, {"true"}},
                    {"getClipChannelHasTrack", {oDancer, Number(3), root, Number(2)}, {"true"}},
                    {"getClipChannelHasTrack", {oDancer, Number(3), root, Number(3)}, {"false"}},
                    {"getClipChannelHasTrack", {oDancer, Number(3), arm, Number(1)}, {"false"}},
                    {"getClipChannelHasTrack", {oDancer, Number(3), arm, Number(2)}, {"true"}},
                    {"getClipChannelHasTrack", {oDancer, Number(7), Number(0), Number(3)}, {"true"}},
                    // The type's low byte: 259 is 3; 32 and more name no bit; 0 none of the tracks.
                    {"getClipChannelHasTrack", {oDancer, Number(7), Number(0), Number(259)}, {"true"}},
                    {"getClipChannelHasTrack", {oDancer, Number(7), Number(0), Number(35)}, {"false"}},
                    {"getClipChannelHasTrack", {oDancer, Number(7), Number(0), Number(-1)}, {"false"}},
                    {"getClipChannelHasTrack", {oDancer, Number(7), Number(0), Number(0)}, {"false"}},
                    {"getClipChannelHasTrack", {oDancer, Number(7), Number(1), Number(3)}, {"false"}},
                    {"getClipName", {oDancer, Number(3)}, {"'Walk'"}},
                    {"getClipName", {oDancer, Number(7)}, {"'Jump'"}},
                    // Keys the bank lacks, negative ones, and a controller without bank.
                    {"getClipName", {oDancer, Number(0)}, {"''"}},
                    {"getClipName", {oDancer, Number(-3)}, {"''"}},
                    {"getClipKeyFrameRangeMax", {oDancer, Number(4)}, {"0"}},
                    {"getClipChannelCount", {oDancer, Number(-7)}, {"0"}},
                    {"getClipChannelName", {oDancer, Number(5), Number(0)}, {"''"}},
                    {"getClipChannelHasTrack", {oDancer, Number(5), Number(0), Number(1)}, {"false"}},
                    {"getClipKeyFrameRangeMax", {oBare, Number(3)}, {"0"}},
                    {"getClipName", {oBare, Number(3)}, {"''"}}});
}

TEST_F(AIScriptAPI_AnimationTest, LayerAndControllerSwitches)
{
    // Switches one layer flag off, checks that its neighbour is untouched, then sets it again, so
    // each setter is shown to change its own flag alone.
    ExpectSequence({{"setPlaybackIgnoreNotAnimatedChannels", {oDancer, Number(4), Boolean(false)}, {}},
                    {"getPlaybackIgnoreNotAnimatedChannels", {oDancer, Number(4)}, {"false"}},
                    {"getPlaybackIgnoreIfCursorOutOfRange", {oDancer, Number(4)}, {"true"}},
                    {"setPlaybackIgnoreIfCursorOutOfRange", {oDancer, Number(4), Boolean(false)}, {}},
                    {"getPlaybackIgnoreIfCursorOutOfRange", {oDancer, Number(4)}, {"false"}},
                    {"setPlaybackIgnoreNotAnimatedChannels", {oDancer, Number(4), Boolean(true)}, {}},
                    {"getPlaybackIgnoreNotAnimatedChannels", {oDancer, Number(4)}, {"true"}},
                    {"setPlaybackIgnoreJointsScaleTracks", {oDancer, Boolean(true)}, {}},
                    {"getPlaybackIgnoreJointsScaleTracks", {oDancer}, {"true"}},
                    {"enablePlayback", {oDancer, Boolean(false)}, {}}},
                   [this] { Reset(); });
    // The forward flag is one that none of these calls names, so it must survive; the out-of-range
    // switch is the only one left off.
    EXPECT_EQ(Layer(4).iFlags, Controller::kLayerFlagForward | Controller::kLayerFlagIgnoreNotAnimatedChannels);
    // The joint scale switch is the only flag left: switching playback off has cleared the enabled
    // flag a new controller starts with.
    EXPECT_EQ(pDancer->GetFlags(), Controller::kFlagIgnoreJointsScaleTracks);

    // Playback off: frames pass and the cursor stays; on again, it moves.
    pDancer->Update(0.1f, nullptr, false);
    EXPECT_EQ(Layer(0).fCursor, 5.0f);
    RunLua(LuaCallOf("enablePlayback", {oDancer, Boolean(true)}));
    pDancer->Update(0.1f, nullptr, false);
    // 0.1 seconds at 60 frames a second is 6 frames, from 5 to 11. The time that passed while
    // playback was off is not made up for; otherwise the cursor would stand at 17.
    EXPECT_EQ(Layer(0).fCursor, 11.0f);
}
}
}
