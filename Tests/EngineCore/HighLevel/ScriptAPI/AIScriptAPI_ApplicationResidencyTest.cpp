#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Application.h"
#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"

#include "Tests/Support/ScriptPackageTestSupport.h"
#include "Tests/Support/TempFolder.h"
#include "Tests/Support/WaitUntil.h"
#include "Tools/Movie/OggTheoraWriter.h"
#include "Tools/Terrain/HeightMapDocument.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using namespace Testing;
using Strings = std::vector<std::string>;

// Both faces of the overlay movie, audio listener and residency functions over a started game whose
// root folder holds the movie resource "intro" (three frames at ten a second) and "spare.ogg" beside
// the resources. The device runs on the recording driver, so movies get their textures.
class AIScriptAPI_ApplicationResidencyTest : public ScriptPackageTest
{
protected:
    AIScriptAPI_ApplicationResidencyTest() : ScriptPackageTest(AIScriptAPI_Application::GetInstance()) {}

    void SetUp() override
    {
        ScriptPackageTest::SetUp();
        ASSERT_TRUE(pKernel->GetGFXDevice()->Init({.iWidth = 64, .iHeight = 64}));
        // The game file is served from memory; the movies are read from the root folder.
        pGame = NewGame();
        pKernel->SetRootPath(String((oRoot.Path() + "/").c_str()));
        Tools::MovieSpec spec;
        spec.iWidth = spec.iHeight = 16;
        spec.iFrameCount = 3;
        const std::string bytes = Tools::EncodeOggTheora(spec, Tools::PaintSolidColours({0xFF0000, 0x00FF00, 0x0000FF}));
        oRoot.Write("Resources/Movies/intro.ogg", bytes);
        oRoot.Write("Games/One/spare.ogg", bytes);
        oRoot.Write("spare.ogg", bytes);
        // External movies are the running game's own, in its folder.
        pKernel->GetHost().SetGameFolder(String((oRoot.Path() + "/Games/One").c_str()));
        StartUserGame(pGame, NewAIModel("UserAI", {}));
        pWatcher = New(Object::kTypeCamera, 30);
        SetGlobal("hWatcher", pWatcher);
    }
    void TearDown() override
    {
        pGame->StopOverlayMovie();
        pKernel->SetCurrentGame(nullptr);
        pKernel->GetHost().SetGameFolder(String());
        ScriptPackageTest::TearDown();
    }

    Quorin::Testing::TempFolder oRoot;
    Game* pGame = nullptr;
    Object* pWatcher = nullptr;
};

TEST_F(AIScriptAPI_ApplicationResidencyTest, AnOverlayMovieResourcePlaysOnceAndIsNotRestartedByItsOwnName)
{
    EXPECT_EQ(RunLua("application.isOverlayMoviePlaying ( )"), (Strings{"false"}));
    EXPECT_EQ(RunLua("application.playOverlayMovie ( \"intro\" )"), (Strings{"true"}));
    MOVMovie* movie = pGame->GetOverlayMovie();
    ASSERT_NE(movie, nullptr);
    EXPECT_FALSE(movie->IsPaused());
    EXPECT_EQ(RunNative("playOverlayMovie", {Text("intro")}), (Strings{"true"}));
    EXPECT_EQ(pGame->GetOverlayMovie(), movie);
    EXPECT_EQ(RunNative("isOverlayMoviePlaying", {}), (Strings{"true"}));
    // A movie that does not load stops the one shown and plays nothing.
    EXPECT_EQ(RunLua("application.playOverlayMovie ( \"missing\" )"), (Strings{"false"}));
    EXPECT_EQ(pGame->GetOverlayMovie(), nullptr);
    EXPECT_EQ(RunLua("application.isOverlayMoviePlaying ( )"), (Strings{"false"}));

    // Played through: the game notices the end in the frame after it and clears the name.
    EXPECT_EQ(RunLua("application.playOverlayMovie ( \"intro\" )"), (Strings{"true"}));
    bool updated = true;
    EXPECT_TRUE(Quorin::Testing::WaitUntil([&] {
        if (!(updated = pGame->Update()))
            return true;
        // The kernel's render step asks for the frame as it draws the movie.
        if (MOVMovie* shown = pGame->GetOverlayMovie())
            (void)shown->GetTexture();
        return !pGame->IsOverlayMoviePlaying();
    }));
    ASSERT_TRUE(updated);
    EXPECT_EQ(RunLua("application.isOverlayMoviePlaying ( )"), (Strings{"false"}));
    EXPECT_EQ(pGame->GetOverlayMovie(), nullptr);
}

TEST_F(AIScriptAPI_ApplicationResidencyTest, ExternalOverlayMoviesOpenOggFilesOnlyAndStopClearsTheName)
{
    EXPECT_EQ(RunLua("application.playOverlayExternalMovie ( \"spare.avi\" )"), (Strings{"false"}));
    EXPECT_EQ(RunLua("application.playOverlayExternalMovie ( \"spare.ogg\" )"), (Strings{"true"}));
    EXPECT_EQ(pGame->GetOverlayMovieName(), "spare.ogg");
    ASSERT_NE(pGame->GetOverlayMovie(), nullptr);
    // The data folder's copy is another game's: out of reach, as is anything up the tree.
    const Testing::LogRecorder log;
    for (const char* outside : {"../spare.ogg", "../../spare.ogg"})
    {
        SCOPED_TRACE(outside);
        EXPECT_EQ(RunLua("application.playOverlayExternalMovie ( \"" + std::string(outside) + "\" )"), (Strings{"false"}));
        EXPECT_EQ(pGame->GetOverlayMovie(), nullptr);
        EXPECT_EQ(Testing::LogRecorder::CountBeginningWith("application.playOverlayExternalMovie : '" + std::string(outside) + "' refused"), 1u);
    }
    EXPECT_EQ(RunLua("application.playOverlayExternalMovie ( \"spare.ogg\" )"), (Strings{"true"}));
    EXPECT_EQ(RunNative("stopOverlayMovie", {}), (Strings{}));
    EXPECT_EQ(RunLua("application.isOverlayMoviePlaying ( )"), (Strings{"false"}));
    EXPECT_EQ(pGame->GetOverlayMovie(), nullptr);
    // Without a game every function answers its empty value.
    pKernel->SetCurrentGame(nullptr);
    EXPECT_EQ(RunLua("application.playOverlayMovie ( \"intro\" )"), (Strings{"false"}));
    EXPECT_EQ(RunLua("application.isOverlayMoviePlaying ( )"), (Strings{"false"}));
    EXPECT_EQ(RunLua("application.getAudioListenerObject ( )"), (Strings{"nil"}));
    pKernel->SetCurrentGame(pGame);
}

TEST_F(AIScriptAPI_ApplicationResidencyTest, TheAudioListenerIsAnObjectOrTheDefaultAgain)
{
    EXPECT_EQ(RunLua("application.getAudioListenerObject ( )"), (Strings{"nil"}));
    EXPECT_EQ(RunLua("application.setAudioListenerObject ( hWatcher )"), (Strings{"true"}));
    EXPECT_EQ(pGame->GetAudioListenerObject(), pWatcher);
    EXPECT_EQ(RunLua("application.getAudioListenerObject ( )"), (Strings{"handle"}));
    // A handle that designates nothing clears the listener, and still answers true.
    EXPECT_EQ(RunNative("setAudioListenerObject", {Testing::Handle(0x7777)}), (Strings{"true"}));
    EXPECT_EQ(pGame->GetAudioListenerObject(), nullptr);
    EXPECT_EQ(RunNative("setAudioListenerObject", {H(pWatcher)}), (Strings{"true"}));
    EXPECT_EQ(RunLua("application.setAudioListenerObject ( nil )"), (Strings{"true"}));
    EXPECT_EQ(RunNative("getAudioListenerObject", {}), (Strings{"nil"}));
}

TEST_F(AIScriptAPI_ApplicationResidencyTest, ResourcesAndModelsStayLoadedWhileTheGameKeepsThem)
{
    const std::string movie = "application.kResourceTypeMovie";
    EXPECT_EQ(RunLua("application.isResourceLoaded ( \"intro\", " + movie + " )"), (Strings{"false"}));
    EXPECT_EQ(RunLua("application.getLoadedResourceCount ( " + movie + " )"), (Strings{"0"}));
    EXPECT_EQ(RunLua("application.forceResourceToStayLoaded ( \"intro\", " + movie + ", true )"), (Strings{}));
    EXPECT_EQ(RunLua("application.isResourceLoaded ( \"intro\", " + movie + " )"), (Strings{"true"}));
    EXPECT_EQ(RunNative("getLoadedResourceCount", {Number(16)}), (Strings{"1"}));
    EXPECT_EQ(pGame->GetStayLoadedResourceCount(), 1u);
    // Kept once however often it is asked for, let go when no longer forced.
    RunLua("application.forceResourceToStayLoaded ( \"intro\", " + movie + ", true )");
    EXPECT_EQ(pGame->GetStayLoadedResourceCount(), 1u);
    RunNative("forceResourceToStayLoaded", {Text("intro"), Number(16), Boolean(false)});
    EXPECT_EQ(RunLua("application.isResourceLoaded ( \"intro\", " + movie + " )"), (Strings{"false"}));
    // Kinds outside the factory's count nothing.
    EXPECT_EQ(RunLua("application.getLoadedResourceCount ( 0 ), application.getLoadedResourceCount ( 99 )"), (Strings{"0", "0"}));

    EXPECT_EQ(RunLua("application.isModelLoaded ( \"Avatar\" ), application.isModelLoaded ( \"Nobody\" )"), (Strings{"true", "false"}));
    const std::vector<std::string> before = RunLua("application.getLoadedModelCount ( )");
    EXPECT_EQ(before, (Strings{std::to_string(pKernel->GetObjectModelFactory()->GetObjectModelCount())}));
    RunLua("application.forceModelToStayLoaded ( \"Avatar\", true )");
    EXPECT_EQ(pGame->GetStayLoadedModelCount(), 1u);
    RunNative("forceModelToStayLoaded", {Text("Avatar"), Boolean(false)});
    EXPECT_EQ(pGame->GetStayLoadedModelCount(), 0u);
}

// A height map (kind 23) is loaded by its name through the factory, as the terrain tool writes it.
TEST_F(AIScriptAPI_ApplicationResidencyTest, AHeightMapStaysLoadedByItsName)
{
    ResourceFactory* services = CoreServices::GetResourceFactory();
    oRoot.Write("Resources/HeightMaps/.keep", "");
    {
        Tools::HeightMapDocument document;
        ASSERT_TRUE(document.Apply("--samples", "1,2,3"));
        ASSERT_TRUE(document.Save(oRoot.Path() + "/Resources/HeightMaps/Ridge.hmp"));
    }
    // The document's factory stood in while it lived, and the game's is back.
    EXPECT_EQ(CoreServices::GetResourceFactory(), services);
    EXPECT_EQ(RunLua("application.forceResourceToStayLoaded ( \"Ridge\", 23, true )"), (Strings{}));
    EXPECT_EQ(RunLua("application.isResourceLoaded ( \"Ridge\", 23 ), application.getLoadedResourceCount ( 23 )"), (Strings{"true", "1"}));
    // A name with no file holds nothing.
    RunLua("application.forceResourceToStayLoaded ( \"Nowhere\", 23, true )");
    EXPECT_EQ(pGame->GetStayLoadedResourceCount(), 1u);
    RunLua("application.forceResourceToStayLoaded ( \"Ridge\", 23, false )");
    EXPECT_EQ(RunLua("application.isResourceLoaded ( \"Ridge\", 23 ), application.getLoadedResourceCount ( 23 )"), (Strings{"false", "0"}));
}

TEST_F(AIScriptAPI_ApplicationResidencyTest, ReferencedQueriesReadTheGamesListsAndPropertiesAnswerNil)
{
    EXPECT_EQ(RunLua("application.isResourceReferenced ( \"intro\", application.kResourceTypeMovie )"), (Strings{"false"}));
    pGame->AddReferencedResource(16, String("intro"));
    EXPECT_EQ(RunLua("application.isResourceReferenced ( \"intro\", application.kResourceTypeMovie )"), (Strings{"true"}));
    EXPECT_EQ(RunNative("isResourceReferenced", {Text("intro"), Number(3)}), (Strings{"false"}));
    EXPECT_EQ(RunNative("isResourceReferenced", {Text("intro"), Number(99)}), (Strings{"false"}));
    EXPECT_EQ(RunLua("application.isModelReferenced ( \"Crate\" )"), (Strings{"false"}));
    pGame->AddReferencedModel(String("Crate"));
    EXPECT_EQ(RunNative("isModelReferenced", {Text("Crate")}), (Strings{"true"}));
    for (const char* kind : {"application.kResourceTypeTexture", "application.kResourceTypeMovie", "42"})
        EXPECT_EQ(RunLua(std::string("application.getResourceProperty ( \"intro\", ") + kind + ", application.kPropertyWidth )"), (Strings{"nil"}))
            << kind;
}
}
}
