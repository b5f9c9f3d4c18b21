/*
 * Checks the hud script functions for movies, render maps, pixel maps, progress bars and sliders,
 * and how a movie's stopping starts an action. The fixture registers one resource of each needed
 * kind by name, and the tests add media components to a freshly built small HUD. Tables of calls
 * are compared as text and followed by checks on the elements, while the movie tests step the tree
 * by hand, because actions are checked between updates. The components use the fixture's
 * resources, so the tree must be cleared before these are released.
 */
#include "EngineCore/HighLevel/AI/AINativeAPI.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"
#include "EngineCore/LowLevel/Movie/MOVMovieManager.h"
#include "Tests/Support/HUDScriptTestSupport.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/TempFolder.h"
#include "Tests/Support/WaitUntil.h"
#include "Tools/Movie/OggTheoraWriter.h"

#include <gtest/gtest.h>

namespace Quorin::EngineCore
{
namespace
{
using Testing::Boolean;
using Testing::Number;
using Testing::Text;

// Movie, render map, pixel map, progress and slider components beside the small HUD, and a
// registered movie, render map, pixel map and texture to find by name.
class AIScriptAPI_HUDMediaTest : public Testing::HUDScriptTest
{
protected:
    // The base set-up comes first because the kernel and its resource factory are needed to
    // register anything. The resources then outlast each HUD a test builds, so two faces can look
    // up the same names.
    void SetUp() override
    {
        HUDScriptTest::SetUp();
        ResourceFactory* factory = pKernel->GetResourceFactory();
        // The factory hands back a plain Resource. The movie alone is kept as its own type, since
        // the tests read its flags and colour; the others are just compared by pointer.
        pMovie = static_cast<MOVMovie*>(factory->CreateRegisteredResource(MOVMovie::kResourceType, "Movies/Clip", String()));
        pRenderMap = factory->CreateRegisteredResource(GFXRenderMap::kResourceType, "Maps/View", String());
        pPixelMap = factory->CreateRegisteredResource(GFXPixelMap::kResourceType, "Maps/Paint", String());
        pThumb = factory->CreateRegisteredResource(GFXTexture::kResourceType, "Images/Thumb", String());
        ASSERT_TRUE(pMovie && pRenderMap && pPixelMap && pThumb);
    }
    void TearDown() override
    {
        // Components may still hold these resources, so the tree lets go of them first. The base
        // tear-down comes last, as the tree is still needed here.
        pTree->Clear(false);
        // The cast gives the braced list a single element type; with a MOVMovie pointer among
        // Resource pointers it could not be deduced.
        for (Resource* resource : {static_cast<Resource*>(pMovie), pRenderMap, pPixelMap, pThumb})
            resource->Release();
        HUDScriptTest::TearDown();
    }

    // Pairs each component's pointer, for reading fields, with its handle, for passing to scripts.
    // The values belong to one built HUD, so they are filled again after each Build.
    struct MediaHUD
    {
        HUDElement* pMovieComponent;
        HUDElement* pMap;
        HUDElement* pProgress;
        HUDElement* pSlider;
        QelX::AIVariable oMovie, oMap, oProgress, oSlider;
    };
    // Must follow Build, as the components go into the current tree. They are created without a
    // resource or a parent; each test attaches what it needs.
    MediaHUD AddMediaComponents()
    {
        MediaHUD media{};
        media.pMovieComponent = pTree->CreateComponent(HUDElement::kTypeMovie, "movie");
        media.pMap = pTree->CreateComponent(HUDElement::kTypePixelMap, "map");
        media.pProgress = pTree->CreateComponent(HUDElement::kTypeProgress, "progress");
        media.pSlider = pTree->CreateComponent(HUDElement::kTypeSlider, "slider");
        media.oMovie = H(ScriptHandleTable::kKindHUDComponent, media.pMovieComponent);
        media.oMap = H(ScriptHandleTable::kKindHUDComponent, media.pMap);
        media.oProgress = H(ScriptHandleTable::kKindHUDComponent, media.pProgress);
        media.oSlider = H(ScriptHandleTable::kKindHUDComponent, media.pSlider);
        return media;
    }
    // Reduces the flags of the registered movie to the three that the calls here can change, so
    // the comparisons do not depend on any other state bits. Zero means playing, with no rewind
    // pending and no colour key.
    uint32 MovieFlags() const { return pMovie->GetFlags() & (MOVMovie::kFlagPaused | MOVMovie::kFlagRewindPending | MOVMovie::kFlagColorKey); }

    // Held from SetUp to TearDown with one reference each, whatever the components do with them in
    // between.
    MOVMovie* pMovie = nullptr;
    Resource* pRenderMap = nullptr;
    Resource* pPixelMap = nullptr;
    Resource* pThumb = nullptr;
};

// Movies by name, driven only on movie components, and released whatever the next name gives.
TEST_F(AIScriptAPI_HUDMediaTest, MoviesAreSetAndDrivenThroughBothFaces)
{
    // Has to exist before the calls are made, because the refusals logged by them are counted
    // after the table has run.
    const Testing::LogRecorder log;
    const QelX::AIVariable none{};
    // Filled by the first callback and read by the second, so it lives outside both.
    MediaHUD media{};
    ExpectOnSmallHUD(
        [&](const SmallHUD& hud) -> std::vector<Call> {
            // The label also accepts a clip and answers true, but playing through it does nothing,
            // and an empty name takes the clip off again, still with true. The external variant
            // answers false for an empty name. The second transparent colour has a tolerance of
            // -1, which turns the key off and leaves the first colour stored.
            media = AddMediaComponents();
            return {
                {"setMovieClip", {media.oMovie, Text("Movies/Clip")}, {"true"}},
                {"setMovieClip", {hud.oLabel, Text("Movies/Clip")}, {"true"}},
                {"setMovieClip", {none, Text("Movies/Clip")}, {"false"}},
                {"getMoviePlaybackProgress", {media.oMovie}, {"0"}},
                {"getMoviePlaybackCursor", {media.oMovie}, {"0"}},
                {"getMovieBufferingProgress", {hud.oLabel}, {"0"}},
                {"playMovie", {hud.oLabel}, {}},
                {"setMovieTransparentColor", {media.oMovie, Number(255), Number(0), Number(0), Number(10)}, {}},
                {"playMovie", {media.oMovie}, {}},
                {"pauseMovie", {media.oMovie}, {}},
                {"stopMovie", {media.oMovie}, {}},
                {"setMovieTransparentColor", {media.oMovie, Number(0), Number(255), Number(0), Number(-1)}, {}},
                {"setMovieClip", {hud.oLabel, Text("")}, {"true"}},
                {"setMovieExternalClip", {hud.oButton, Text("")}, {"false"}},
                // Outside the game's folder, whatever the form, a script opens nothing.
                {"setMovieExternalClip", {hud.oButton, Text("/nowhere/clip.ogg")}, {"false"}},
                {"setMovieExternalClip", {hud.oButton, Text("../clip.ogg")}, {"false"}},
                {"setMovieExternalClip", {hud.oButton, Text("file:///nowhere/clip.ogg")}, {"false"}},
                {"setMovieExternalClip", {hud.oButton, Text("Movies/None.ogg")}, {"false"}},
                {"setMovieExternalClip", {none, Text("")}, {"false"}},
            };
        },
        [&](const SmallHUD& hud) {
            // The movie component was never given another name after the first, so it must still
            // hold the registered clip.
            EXPECT_EQ(media.pMovieComponent->GetMovie(), pMovie);
            EXPECT_EQ(hud.pLabel->GetMovie(), nullptr);
            EXPECT_EQ(hud.pButton->GetMovie(), nullptr);
            // The first colour, 255, 0, 0 with tolerance 10, packed a byte each. The green of the
            // second call must not have got through.
            EXPECT_EQ(pMovie->GetTransparentColor(), 0xFF00000Au);
            // Stopping leaves the movie paused with a rewind pending. The missing colour key bit
            // shows that the tolerance of -1 switched it off.
            EXPECT_EQ(MovieFlags(), MOVMovie::kFlagPaused | MOVMovie::kFlagRewindPending);
        });
    // Two lines, because the table is run once through each face and each run logs its refusal.
    EXPECT_EQ(Testing::LogRecorder::CountBeginningWith("hud.setMovieExternalClip : '../clip.ogg' refused : scripts reach only the game's own folder"), 2u);
    EXPECT_EQ(Testing::LogRecorder::CountBeginningWith("hud.setMovieExternalClip : 'file:///nowhere/clip.ogg' refused"), 2u);
    // A name that cannot be found leaves the component without a movie.
    Build();
    media = AddMediaComponents();
    // Attached directly, so that there is a movie to lose when the lookup fails.
    media.pMovieComponent->SetMovie(pMovie);
    // Movies differ from render maps and pixel maps here: those keep what they had when a name is
    // not found.
    EXPECT_EQ(RunNative("setMovieClip", {media.oMovie, Text("../Missing")}), std::vector<std::string>{"false"});
    EXPECT_EQ(media.pMovieComponent->GetMovie(), nullptr);
}

// The action commands that drive a movie reach the component's movie.
TEST_F(AIScriptAPI_HUDMediaTest, ActionsPlayPauseAndStopTheComponentsMovie)
{
    Build();
    const MediaHUD media = AddMediaComponents();
    media.pMovieComponent->SetMovie(pMovie);
    // One action per command, each called once.
    const auto run = [&](uint32 code) {
        // The command code makes the tag unique, so callAction finds the action just built and not
        // one from an earlier run.
        const std::string tag = "movie" + std::to_string(code);
        const QelX::AIVariable action = H(ScriptHandleTable::kKindHUDAction, pTree->CreateAction(tag.c_str()));
        // Building goes in a fixed order: begin with the command code, push its arguments, end.
        // The code travels as a float because script numbers are floats.
        RunNative("beginActionCommand", {action, Number(float(code))});
        RunNative("pushActionCommandArgument", {action, media.oMovie});
        RunNative("endActionCommand", {action});
        // The answer tells that the action was found and called. The movie's flags are read after
        // the update that follows, once the command has had its turn.
        EXPECT_EQ(RunNative("callAction", {oLocal, Text(tag.c_str())}), std::vector<std::string>{"true"});
        pTree->Update(0.01f);
    };
    // Play comes first so that the later pause and stop have a playing movie to act on, and each
    // step starts from the state the previous one left.
    run(HUDAction::kCommandPlayMovie);
    EXPECT_EQ(MovieFlags(), 0u);
    run(HUDAction::kCommandPauseMovie);
    // Pausing sets one flag; the stop below adds the pending rewind, which is what tells the two
    // apart.
    EXPECT_EQ(MovieFlags(), uint32(MOVMovie::kFlagPaused));
    run(HUDAction::kCommandStopMovie);
    EXPECT_EQ(MovieFlags(), MOVMovie::kFlagPaused | MOVMovie::kFlagRewindPending);
}

// A movie component runs its stop action when its movie is stopped, through either face or an action.
TEST_F(AIScriptAPI_HUDMediaTest, AStoppedMovieRunsTheComponentsStopAction)
{
    for (bool native : {false, true})
    {
        // A fresh HUD per face, so neither the stop action nor a still sleeping run of it carries
        // over from the Lua round.
        const SmallHUD hud = Build();
        const MediaHUD media = AddMediaComponents();
        media.pMovieComponent->SetMovie(pMovie);
        const QelX::AIVariable none{};
        const auto call = [&](const char* function, const std::vector<QelX::AIVariable>& arguments) {
            return native ? RunNative(function, arguments) : RunLua(LuaCallOf(function, arguments));
        };
        // A stop action that sleeps long enough to be seen running.
        RunNative("beginActionCommand", {hud.oGo, Number(float(HUDAction::kCommandSleep))});
        RunNative("pushActionCommandArgument", {hud.oGo, Number(100000)});
        RunNative("endActionCommand", {hud.oGo});
        // Only a movie component takes one.
        EXPECT_EQ(call("setMovieOnStopAction", {hud.oLabel, hud.oGo}), std::vector<std::string>{});
        // The primary action is a general field that other kinds use as well, so the setter has to
        // check the kind or the label would end up with a movie's action.
        EXPECT_EQ(hud.pLabel->pPrimaryAction, nullptr);
        EXPECT_EQ(call("setMovieOnStopAction", {media.oMovie, hud.oGo}), std::vector<std::string>{});
        EXPECT_EQ(media.pMovieComponent->pPrimaryAction, hud.pGo);
        // Attaching the action must not start it, and neither must playing the movie, which is
        // checked after the next call.
        EXPECT_FALSE(pTree->IsActionRunning(hud.pGo));
        call("playMovie", {media.oMovie});
        EXPECT_FALSE(pTree->IsActionRunning(hud.pGo));
        call("stopMovie", {media.oMovie});
        EXPECT_EQ(MovieFlags(), MOVMovie::kFlagPaused | MOVMovie::kFlagRewindPending);
        // Checked without an update in between: the stop call itself starts the action. The
        // printed value tells which face failed.
        EXPECT_TRUE(pTree->IsActionRunning(hud.pGo)) << native;
        // Nil takes it off again.
        pTree->StopAction(hud.pGo, false);
        // The earlier run was halted first. Its sleep would otherwise still count as running and
        // hide whether the second stop started the action again.
        EXPECT_EQ(call("setMovieOnStopAction", {media.oMovie, none}), std::vector<std::string>{});
        call("stopMovie", {media.oMovie});
        EXPECT_FALSE(pTree->IsActionRunning(hud.pGo));
        EXPECT_TRUE(pTree->CheckValidity());
    }
    // The action command that stops the movie runs it too.
    const SmallHUD hud = Build();
    const MediaHUD media = AddMediaComponents();
    media.pMovieComponent->SetMovie(pMovie);
    // Set on the element directly, as the script setter has been covered above and the subject
    // here is the command.
    media.pMovieComponent->pPrimaryAction = hud.pGo;
    RunNative("beginActionCommand", {hud.oGo, Number(float(HUDAction::kCommandSleep))});
    RunNative("pushActionCommandArgument", {hud.oGo, Number(100000)});
    RunNative("endActionCommand", {hud.oGo});
    const QelX::AIVariable action = H(ScriptHandleTable::kKindHUDAction, pTree->CreateAction("stopper"));
    RunNative("beginActionCommand", {action, Number(float(HUDAction::kCommandStopMovie))});
    RunNative("pushActionCommandArgument", {action, media.oMovie});
    RunNative("endActionCommand", {action});
    // One action sets off another: 'stopper' stops the movie, and that stop starts the component's
    // sleeping action, which must be running after a single update.
    EXPECT_EQ(RunNative("callAction", {oLocal, Text("stopper")}), std::vector<std::string>{"true"});
    pTree->Update(0.01f);
    EXPECT_TRUE(pTree->IsActionRunning(hud.pGo));
}

// A movie that plays to its end has stopped: the component's stop action runs then, once for that
// end, through as many frames as follow it. An explicit stop runs it as ever, and the rewind that
// follows is no end; played again to its end, it runs once more.
TEST_F(AIScriptAPI_HUDMediaTest, AMovieThatPlaysToItsEndRunsTheStopActionOnce)
{
    // The clip is shown through its texture here, so the graphics device is set up before any
    // frame is asked for.
    ASSERT_TRUE(pKernel->GetGFXDevice()->Init({.iWidth = 64, .iHeight = 64}));
    const SmallHUD hud = Build();
    const MediaHUD media = AddMediaComponents();
    // As short a clip as is useful: three frames of 16 by 16, one solid colour each, so the end
    // comes soon.
    Tools::MovieSpec spec;
    spec.iWidth = spec.iHeight = 16;
    spec.iFrameCount = 3;
    // Stays in scope for the whole test, as the clip opened from this folder is played twice.
    Quorin::Testing::TempFolder files;
    const std::string path = files.Write("clip.ogg", Tools::EncodeOggTheora(spec, Tools::PaintSolidColours({0xFF0000, 0x00FF00, 0x0000FF})));
    // Opened through the movie manager, because the script call refuses files outside the game's
    // folder.
    MOVMovie* clip = pKernel->GetMOVMovieManager()->OpenExternalMovie(String(("file://" + path).c_str()));
    ASSERT_NE(clip, nullptr);
    media.pMovieComponent->SetMovie(clip);
    // The component has its own reference from SetMovie. The pointer stays usable below only as
    // long as the component keeps the clip.
    clip->Release();
    // A stop action that sleeps long enough to be seen running.
    RunNative("beginActionCommand", {hud.oGo, Number(float(HUDAction::kCommandSleep))});
    RunNative("pushActionCommandArgument", {hud.oGo, Number(100000)});
    RunNative("endActionCommand", {hud.oGo});
    RunLua(LuaCallOf("setMovieOnStopAction", {media.oMovie, hud.oGo}));
    // One frame: the HUD drawn (which shows the movie's frames as they come), then the tree's update.
    const auto frame = [&] {
        (void)clip->GetTexture();
        pTree->Update(0.01f);
        // Returning whether the stop action runs lets the same lambda serve as the condition to
        // wait for and as the check on single frames.
        return pTree->IsActionRunning(hud.pGo);
    };
    // Plays once through and leaves the action halted, so it can be called again. It expects the
    // action not to be running on entry.
    const auto playToTheEnd = [&] {
        RunLua(LuaCallOf("playMovie", {media.oMovie}));
        // Starting to play is not an end, so the first frame must not set the action off.
        EXPECT_FALSE(frame());
        // How many frames it takes depends on the movie's own timing, so frames are repeated until
        // the action is seen running instead of being counted.
        EXPECT_TRUE(Quorin::Testing::WaitUntil(frame));
        EXPECT_TRUE(clip->HasEnded());
        // The sleeping action would stay running and mask a second start, so it is halted before
        // the following frames are watched.
        pTree->StopAction(hud.pGo, false);
        // The movie remains at its end through these ten frames. An update that looked at the
        // ended state alone, without noting that this end was already handled, would start the
        // action again here.
        for (int i = 0; i < 10; ++i)
            EXPECT_FALSE(frame()) << i;
    };
    playToTheEnd();

    RunLua(LuaCallOf("stopMovie", {media.oMovie}));
    // No frame lies between the stop and this check: an explicit stop starts the action at once
    // and does not wait for an update to notice it.
    EXPECT_TRUE(pTree->IsActionRunning(hud.pGo));
    pTree->StopAction(hud.pGo, false);
    // The rewind that the stop left pending takes place during these frames and must not be
    // mistaken for another end.
    for (int i = 0; i < 10; ++i)
        EXPECT_FALSE(frame()) << i;
    // With the ended state gone, the next arrival at the end counts as a new one, which the second
    // play-through confirms.
    EXPECT_FALSE(clip->HasEnded());
    playToTheEnd();
    EXPECT_TRUE(pTree->CheckValidity());
}

// Render maps and pixel maps by name or handle; the UV rows are the scripts' alone.
TEST_F(AIScriptAPI_HUDMediaTest, RenderMapsAndPixelMapsThroughBothFaces)
{
    const QelX::AIVariable none{};
    MediaHUD media{};
    ExpectOnSmallHUD(
        [&](const SmallHUD& hud) -> std::vector<Call> {
            // Clearing and failing answer differently by kind. A pixel map name that is not found,
            // a number, a boolean or an action handle gives false and keeps the map; an empty text
            // also gives false but removes it; nil removes it and gives true. A pixel map can also
            // be passed by handle, and its name is then read back from the resource. Render maps
            // return nothing, so their results are seen through the name alone.
            media = AddMediaComponents();
            const QelX::AIVariable shared = H(ScriptHandleTable::kKindPixelMap, pPixelMap);
            return {
                {"setRenderMap", {hud.oLabel, Text("Maps/View")}, {}},
                {"getRenderMapName", {hud.oLabel}, {"'Maps/View'"}},
                {"setRenderMap", {hud.oLabel, Text("../Missing")}, {}},
                {"getRenderMapName", {hud.oLabel}, {"'Maps/View'"}},
                {"setRenderMap", {hud.oButton, Text("Maps/View")}, {}},
                {"setRenderMap", {hud.oButton, Text("")}, {}},
                {"getRenderMapName", {hud.oButton}, {"''"}},
                {"getRenderMapName", {none}, {"''"}},
                {"setPixelMap", {media.oMap, Text("Maps/Paint")}, {"true"}},
                {"getPixelMapName", {media.oMap}, {"'Maps/Paint'"}},
                {"getPixelMap", {media.oMap}, {"untagged"}},
                {"setPixelMap", {media.oMap, Text("../Missing")}, {"false"}},
                {"getPixelMapName", {media.oMap}, {"'Maps/Paint'"}},
                {"setPixelMap", {media.oMap, Number(3)}, {"false"}},
                {"setPixelMap", {media.oMap, Boolean(true)}, {"false"}},
                {"setPixelMap", {media.oMap, hud.oGo}, {"false"}},
                {"getPixelMapName", {media.oMap}, {"'Maps/Paint'"}},
                {"setPixelMap", {media.oMap, Text("")}, {"false"}},
                {"getPixelMap", {media.oMap}, {"nil"}},
                {"setPixelMap", {hud.oLabel, shared}, {"true"}},
                {"getPixelMapName", {hud.oLabel}, {"'Maps/Paint'"}},
                {"setPixelMap", {hud.oLabel, none}, {"true"}},
                {"getPixelMapName", {hud.oLabel}, {"''"}},
                {"setPixelMap", {none, none}, {"false"}},
                {"setPixelMap", {hud.oButton, shared}, {"true"}},
            };
        },
        [&](const SmallHUD& hud) {
            // The failed lookup after the first set must have left this map in place.
            EXPECT_EQ(hud.pLabel->GetRenderMap(), pRenderMap);
            EXPECT_EQ(hud.pButton->GetPixelMap(), pPixelMap);
            // Emptied by the empty text, although that call answered false.
            EXPECT_EQ(media.pMap->GetPixelMap(), nullptr);
        });
    // The UV functions return two numbers to Lua and have no native face, so they are run from
    // source text on a HUD of their own.
    const SmallHUD hud = Build();
    // Makes the label's handle available to the Lua source under a global name.
    Global(ScriptHandleTable::kKindHUDComponent, hud.pLabel, "hLabel");
    EXPECT_EQ(RunLua("hud.setPixelMapUVOffset ( hLabel, 0.25, -2 )"), std::vector<std::string>{});
    EXPECT_EQ(RunLua("hud.getPixelMapUVOffset ( hLabel )"), (std::vector<std::string>{"0.25", "-2"}));
    // A nil component answers 1, 1 for the offset as well as for the scale, so a script cannot
    // take this pair as proof of a component.
    EXPECT_EQ(RunLua("hud.getPixelMapUVOffset ( nil )"), (std::vector<std::string>{"1", "1"}));
    EXPECT_EQ(RunLua("hud.setPixelMapUVScale ( hLabel, 3, 4 )"), std::vector<std::string>{});
    EXPECT_EQ(RunLua("hud.getPixelMapUVScale ( hLabel )"), (std::vector<std::string>{"3", "4"}));
    EXPECT_EQ(RunLua("hud.getPixelMapUVScale ( nil )"), (std::vector<std::string>{"1", "1"}));
    // Read from the element to show that the second argument lands in y, which a getter with the
    // same mix-up as the setter would not reveal.
    EXPECT_NEAR(hud.pLabel->oPixelMapUVScale.y, 4.0f, 1e-6f);
    const AIScriptAPI registry;
    AINativeAPI table(&registry);
    // The table has to be filled before the lookups, or the missing names below would be missing
    // for the wrong reason.
    table.RegisterAllCallbacksOnce();
    for (const char* name : {"setPixelMapUVOffset", "getPixelMapUVOffset", "setPixelMapUVScale", "getPixelMapUVScale", "getListItemIconAt"})
        EXPECT_EQ(table.Find(ScriptNativeKey::Of("hud", name)), nullptr) << name;
    // The counterpart of the loop above: a function that does have a native face is found, so the
    // null results come from the names and not from an empty table.
    EXPECT_NE(table.Find(ScriptNativeKey::Of("hud", "getPixelMap")), nullptr);
}

// Progress values and types in bytes, slider bounds and values in 16 bits, each on its own kind.
TEST_F(AIScriptAPI_HUDMediaTest, ProgressBarsAndSlidersThroughBothFaces)
{
    const QelX::AIVariable none{};
    MediaHUD media{};
    ExpectOnSmallHUD(
        [&](const SmallHUD& hud) -> std::vector<Call> {
            // Progress values wrap in a byte: 300 - 256 = 44, and -1 gives 255. Slider bounds wrap
            // in 16 bits: -70000 + 65536 = -4464 and 40000 - 65536 = -25536. Slider values are
            // held within the range, so 20 becomes 10 and -5 becomes 0. With the bounds reversed
            // to 10 and 0, a value of 5 ends at 10. Changing the range does not touch the value
            // already set. On a slider getProgressType gives the slider's type, while
            // getSliderType on a progress bar gives 0.
            media = AddMediaComponents();
            return {
                {"setProgressValue", {media.oProgress, Number(300)}, {}},
                {"getProgressValue", {media.oProgress}, {"44"}},
                {"setProgressValue", {media.oProgress, Number(-1)}, {}},
                {"getProgressValue", {media.oProgress}, {"255"}},
                {"setProgressValue", {media.oSlider, Number(7)}, {}},
                {"getProgressValue", {media.oSlider}, {"0"}},
                {"getProgressValue", {none}, {"0"}},
                {"setProgressType", {media.oProgress, Number(3)}, {}},
                {"getProgressType", {media.oProgress}, {"3"}},
                {"setProgressType", {media.oSlider, Number(3)}, {}},
                {"setSliderType", {media.oSlider, Number(2)}, {}},
                {"getProgressType", {media.oSlider}, {"2"}},
                {"getSliderType", {media.oSlider}, {"2"}},
                {"getSliderType", {media.oProgress}, {"0"}},
                {"setSliderType", {media.oProgress, Number(1)}, {}},
                {"getSliderRange", {media.oSlider}, {"0", "255"}},
                {"getSliderRange", {media.oProgress}, {"nil", "nil"}},
                {"setSliderRange", {media.oSlider, Number(0), Number(10)}, {}},
                {"setSliderValue", {media.oSlider, Number(20)}, {}},
                {"getSliderValue", {media.oSlider}, {"10"}},
                {"setSliderValue", {media.oSlider, Number(-5)}, {}},
                {"getSliderValue", {media.oSlider}, {"0"}},
                {"setSliderRange", {media.oSlider, Number(10), Number(0)}, {}},
                {"getSliderValue", {media.oSlider}, {"0"}},
                {"setSliderValue", {media.oSlider, Number(5)}, {}},
                {"getSliderValue", {media.oSlider}, {"10"}},
                {"setSliderRange", {media.oSlider, Number(-70000), Number(40000)}, {}},
                {"getSliderRange", {media.oSlider}, {"-4464", "-25536"}},
                {"getSliderValue", {media.oProgress}, {"0"}},
                {"setSliderValue", {media.oProgress, Number(5)}, {}},
                {"setSliderThumbImage", {media.oSlider, Text("Images/Thumb")}, {"true"}},
                {"setSliderThumbImage", {media.oSlider, Text("../Missing")}, {"false"}},
                {"setSliderThumbImage", {hud.oLabel, Text("")}, {"false"}},
                {"setSliderOnChangedAction", {hud.oLabel, hud.oGo}, {}},
                {"setSliderOnChangedAction", {media.oSlider, hud.oGo}, {}},
                {"setSliderOnChangedAction", {media.oSlider, none}, {}},
            };
        },
        [&](const SmallHUD& hud) {
            EXPECT_EQ(media.pProgress->iProgressValue, 255);
            EXPECT_EQ(media.pProgress->iProgressType, 3);
            // Still the 10 from the last set, although the range changed afterwards and no longer
            // contains it.
            EXPECT_EQ(media.pSlider->iSliderValue, 10);
            EXPECT_EQ(media.pSlider->iSliderRangeMin, -4464);
            // The thumb is kept as the element's icon, and the missing name tried after it must
            // not have removed it.
            EXPECT_EQ(media.pSlider->GetIcon(), pThumb);
            EXPECT_EQ(media.pSlider->pSecondaryAction, nullptr);
            // Unlike a movie's stop action, this one is accepted on a label as well: the setter
            // does not look at the kind.
            EXPECT_EQ(hud.pLabel->pSecondaryAction, hud.pGo);
            // Setting a slider value on a progress bar is ignored, so the field keeps its zero.
            EXPECT_EQ(media.pProgress->iSliderValue, 0);
        });
}
}
}
