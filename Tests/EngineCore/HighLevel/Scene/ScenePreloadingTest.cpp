#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/XML/XMLTemplate.h"
#include "EngineCore/LowLevel/Core/FileManager.h"
#include "EngineCore/LowLevel/Core/PakFile.h"
#include "EngineCore/LowLevel/Core/ResourceKind.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Foundation/Crc32.h"

#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/PakFixtures.h"
#include "Tests/Support/SceneFileFixtures.h"
#include "Tests/Support/SceneTestSupport.h"
#include "Tests/Support/TempFolder.h"
#include "Tools/Object/ObjectModelWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using namespace Testing;

// A started game on disk whose user stands in "Here" and may preload "Next": a scene file naming
// three XML resources and holding one object tagged "Crate".
class ScenePreloadingTest : public SceneTest
{
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        // The game file is served from memory; the scenes and resources are read from the root folder.
        pGame = NewGame();
        pKernel->SetRootPath(String((oRoot.Path() + "/").c_str()));
        Tools::SceneDescription next;
        for (const char* name : {"A", "B", "C"})
        {
            oRoot.Write(std::string("Resources/XML/") + name + ".xml", "<value/>");
            next.aResources.Add({XMLTemplate::kResourceType, String(name)});
        }
        next.aObjects.Add(Tools::ObjectRecordDescription());
        next.aObjects[0].iID = 3;
        next.aTags.Add({String("Crate"), 3});
        oRoot.Write("Scenes/Next.scn", "");
        ASSERT_TRUE(Tools::SceneFileWriter::WriteToFile(next, (oRoot / "Scenes/Next.scn").c_str()));
        ASSERT_TRUE(Testing::WriteCrateScene(oRoot, "Scenes/Here.scn"));
        ASSERT_TRUE(pGame->Start());
        pKernel->SetCurrentGame(pGame);
        pGame->AddReferencedScene("Here", 0);
        pGame->AddReferencedScene("Next", 0);
        pUser = pGame->GetPlayerAt(0);
        ASSERT_TRUE(pUser->ChangeScene("Here", "Here", false, GamePlayer::SceneChangeLog::kCurrentUser));
        pNext = pGame->GetReferencedScene(Crc32::Compute(4, "Next", 0));
        ASSERT_NE(pNext, nullptr);
    }

    void TearDown() override
    {
        pKernel->SetCurrentGame(nullptr);
        SceneTest::TearDown();
    }

    // One frame as the kernel runs it: finished file loads come back, then the game steps.
    void Frame()
    {
        pKernel->GetFileManager()->Update();
        EXPECT_TRUE(pGame->Update());
    }

    // Runs frames until `done` holds. The file manager's thread reads between them; the deadline only
    // ends a read that never comes back, nothing here depends on how long a frame takes.
    template <typename Done>
    bool FramesUntil(Done done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            Frame();
            std::this_thread::yield();
        }
        return true;
    }

    bool IsXMLLoaded(const char* name) const
    {
        return pKernel->GetResourceFactory()->IsResourceLoaded(XMLTemplate::kResourceType, String(name), String());
    }

    Quorin::Testing::TempFolder oRoot;
    Game* pGame = nullptr;
    GamePlayer* pUser = nullptr;
    Scene* pNext = nullptr;
};

TEST_F(ScenePreloadingTest, PreloadingFinishesWhileFramesRunAndTheSceneThenLoadsFromIt)
{
    ASSERT_TRUE(pUser->StartScenePreloading(pNext, Array<String>(), 1));
    EXPECT_EQ(pUser->GetScenePreloadingStatus(), 0.0f) << "the scene file is awaited";
    // Each status the frames went through, in order.
    std::vector<float> progress{0.0f};
    const uint32 firstFrame = pGame->GetFrameCounter();
    ASSERT_TRUE(FramesUntil([&] {
        const float status = pUser->GetScenePreloadingStatus();
        if (status != progress.back())
            progress.push_back(status);
        return status >= 1.0f;
    }));
    ASSERT_EQ(progress.back(), 1.0f);
    EXPECT_GT(pGame->GetFrameCounter(), firstFrame + 3) << "frames kept running";
    bool between = false;
    for (size_t i = 0; i < progress.size(); ++i)
    {
        if (i)
        {
            EXPECT_GE(progress[i], progress[i - 1]) << "status " << i;
        }
        between = between || (progress[i] >= 0.01f && progress[i] <= 0.99f);
    }
    EXPECT_TRUE(between) << "resources are created a few a frame";
    EXPECT_FALSE(pNext->IsLoaded());
    for (const char* name : {"A", "B", "C"})
        EXPECT_TRUE(IsXMLLoaded(name)) << name;
    EXPECT_EQ(pNext->GetPreloadingFileCount(XMLTemplate::kResourceType), 3u);

    // The files are gone: the scene loads from what its preloading holds.
    std::remove((oRoot / "Scenes/Next.scn").c_str());
    for (const char* name : {"A", "B", "C"})
        std::remove((oRoot / (std::string("Resources/XML/") + name + ".xml")).c_str());
    ASSERT_TRUE(pUser->ChangeScene("Next", "Next", false, GamePlayer::SceneChangeLog::kCurrentUser));
    EXPECT_EQ(pNext->FindTaggedObject("Crate"), pNext->FindObject(3));
    EXPECT_NE(pNext->FindObject(3), nullptr);
    EXPECT_EQ(pNext->GetPreloadingProgress(), 1.0f);
    EXPECT_EQ(pUser->GetScenePreloadingStatus(), -1.0f) << "a change of scene ends the user's preloading";
}

TEST_F(ScenePreloadingTest, RefusalsAndFailuresSayWhy)
{
    LogRecorder log;
    Scene* here = pUser->GetScene();
    EXPECT_FALSE(here->StartPreloading(Array<String>(), 1));
    EXPECT_EQ(LogRecorder::CountBeginningWith("Trying to preload a scene that is already loaded"), 1u);
    EXPECT_FALSE(pUser->StartScenePreloading(here, Array<String>(), 1)) << "the user's own scene";
    ASSERT_TRUE(pNext->StartPreloading(Array<String>(), 0));
    EXPECT_FALSE(pNext->StartPreloading(Array<String>(), 1));
    EXPECT_EQ(LogRecorder::CountBeginningWith("Trying to preload a scene that is already preloading"), 1u);
    pNext->StopPreloading(true);

    // A scene whose file cannot be read reports -1, and keeps reporting it.
    pGame->AddReferencedScene("Missing", 0);
    Scene* missing = pGame->GetReferencedScene(Crc32::Compute(7, "Missing", 0));
    ASSERT_NE(missing, nullptr);
    ASSERT_TRUE(pUser->StartScenePreloading(missing, Array<String>(), 1));
    ASSERT_TRUE(FramesUntil([&] { return pUser->GetScenePreloadingStatus() != 0.0f; }));
    EXPECT_EQ(pUser->GetScenePreloadingStatus(), -1.0f);
    Frame();
    EXPECT_EQ(pUser->GetScenePreloadingStatus(), -1.0f);
}

TEST_F(ScenePreloadingTest, AHalfwayPreloadingIsLeftRunningAndAnotherOneReplacesIt)
{
    ASSERT_TRUE(pUser->StartScenePreloading(pNext, Array<String>(), 1));
    ASSERT_TRUE(FramesUntil([&] { return pUser->GetScenePreloadingStatus() > 0.0f; }));
    const float halfway = pUser->GetScenePreloadingStatus();
    ASSERT_GT(halfway, 0.0f);
    ASSERT_LT(halfway, 1.0f);
    EXPECT_TRUE(pUser->StartScenePreloading(pNext, Array<String>(), 1));
    EXPECT_EQ(pUser->GetScenePreloadingStatus(), halfway);
    Scene* other = NewScene("Other");
    pUser->StartScenePreloading(other, Array<String>(), 1);
    EXPECT_EQ(pNext->GetPreloadingProgress(), 1.0f) << "the first preloading was stopped: nothing is left of it";
    EXPECT_EQ(pUser->GetPreloadingScene(), other);
}

// A model named twice is examined twice, but what it names is listed and created once (a resource the
// scene file names too, once in all); the scene then holds the model once per naming until it goes.
TEST_F(ScenePreloadingTest, AModelNamedTwiceListsItsResourcesOnceAndIsHeldPerNaming)
{
    oRoot.Write("Resources/XML/D.xml", "<value/>");
    Tools::ObjectModelDescription walker;
    walker.aReferencedResources.Add({XMLTemplate::kResourceType, String("D")});
    walker.aReferencedResources.Add({XMLTemplate::kResourceType, String("A")});
    oRoot.Write("Models/Walker.mdo", "");
    ASSERT_TRUE(Tools::ObjectModelWriter::WriteToFile(walker, (oRoot / "Models/Walker.mdo").c_str()));
    Array<String> models;
    models.Add(String("Walker"));
    models.Add(String("Walker"));
    ASSERT_TRUE(pUser->StartScenePreloading(pNext, models, 0));
    ASSERT_TRUE(FramesUntil([&] { return pUser->GetScenePreloadingStatus() != 0.0f; }));
    ASSERT_TRUE(FramesUntil([&] { return pUser->GetScenePreloadingStatus() >= 1.0f; }));
    EXPECT_TRUE(IsXMLLoaded("D"));
    EXPECT_EQ(pNext->GetPreloadingFileCount(XMLTemplate::kResourceType), 4u);

    ASSERT_TRUE(pUser->ChangeScene("Next", "Next", false, GamePlayer::SceneChangeLog::kCurrentUser));
    ObjectModel* model = pKernel->GetObjectModelFactory()->GetObjectModel(String("Walker"), String());
    ASSERT_NE(model, nullptr);
    const uint32 held = model->GetReferenceCount();
    pNext->StopPreloading(true);
    EXPECT_EQ(model->GetReferenceCount(), held - 2) << "one reference per naming, both let go";
    model->Release();
}

// A load that a preloading ran before says, kind by kind, how many files it made and the time they
// took; a load without one says nothing of it.
TEST_F(ScenePreloadingTest, ALoadAfterAPreloadingLogsItsStatistics)
{
    ASSERT_TRUE(pUser->StartScenePreloading(pNext, Array<String>(), 1));
    ASSERT_TRUE(FramesUntil([&] { return pUser->GetScenePreloadingStatus() >= 1.0f; }));
    LogRecorder log;
    ASSERT_TRUE(pUser->ChangeScene("Next", "Next", false, GamePlayer::SceneChangeLog::kCurrentUser));
    std::vector<std::string> lines;
    for (const LogLine& line : LogRecorder::Lines())
        if (line.cLevel == 'M' && line.iCategory == LogCategory::kLoadSave)
            lines.push_back(line.sText);
    const auto first = std::find(lines.begin(), lines.end(), "Preloading statistics:");
    ASSERT_NE(first, lines.end());
    ASSERT_GE(lines.end() - first, 3);
    EXPECT_EQ(first[1].rfind("- XML:               3 files, ", 0), 0u) << first[1];
    EXPECT_EQ(first[2].rfind("- Total:             3 files, ", 0), 0u) << first[2];
    EXPECT_EQ(first[2].substr(first[2].size() - 8), " seconds");

    ASSERT_TRUE(Testing::WriteCrateScene(oRoot, "Scenes/Other.scn"));
    pGame->AddReferencedScene("Other", 0);
    LogRecorder::Clear();
    ASSERT_TRUE(pUser->ChangeScene("Other", "Other", false, GamePlayer::SceneChangeLog::kCurrentUser));
    EXPECT_EQ(LogRecorder::CountBeginningWith("Scene 'Other' loaded in "), 1u);
    EXPECT_EQ(LogRecorder::CountBeginningWith("Preloading statistics:"), 0u);
}

// A kind of several file forms is asked for in the background under the one extension the mounted
// packs hold it with; with none or several the factory finds the file when it makes the resource.
TEST_F(ScenePreloadingTest, ATextureIsRequestedUnderTheOneExtensionThePacksHold)
{
    const std::string root = oRoot.Path();
    const Bytes image{1, 2, 3, 4};
    const std::string packPath = oRoot / "Textures.stk";
    Testing::WriteFile(packPath, BuildPack(PackOptions(6), {{"Textures/Stone.tga", image}, {"Textures/Twice.tga", image}, {"Textures/Twice.jpg", image}}));
    PakFile* pak = new (QUORIN_HERE) PakFile();
    ASSERT_TRUE(pak->Open(String(packPath.c_str()), false, nullptr, String("gam"), 0, nullptr, false));
    // Mounted where the game's resources are, as the main thread and the file manager's worker both name them.
    pak->SetMountPrefix(String("Resources"));
    pak->SetReadable(true);
    FileManager* files = pKernel->GetFileManager();
    ASSERT_TRUE(files->AddPakFile(pak));
    oRoot.Write("Resources/Textures/Loose.tga", "loose");

    const struct
    {
        const char* pName;
        const char* pRequested;
    } cases[] = {{"Stone", "Stone.tga"}, {"Twice", nullptr}, {"Loose", nullptr}, {"Missing", nullptr}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pName);
        const ResourceRef ref{uint8(ResourceKind::kTexture), String(c.pName)};
        if (!c.pRequested)
        {
            EXPECT_TRUE(pNext->RequestPreloadResourceFile(ref));
            for (const char* extension : {".tga", ".jpg"})
            {
                const String path((root + "/Resources/Textures/" + c.pName + extension).c_str());
                EXPECT_FALSE(files->IsFilePreloading(path) || files->IsFileLoaded(path)) << extension;
            }
            continue;
        }
        const String path((root + "/Resources/Textures/" + c.pRequested).c_str());
        EXPECT_FALSE(pNext->RequestPreloadResourceFile(ref)) << "the file is asked for";
        EXPECT_TRUE(files->IsFilePreloading(path) || files->IsFileLoaded(path));
        ASSERT_TRUE(FramesUntil([&] { return pNext->RequestPreloadResourceFile(ref); }));
        EXPECT_TRUE(files->IsFileLoaded(path));
    }
    files->RemovePakFile(pak);
    delete pak;
}

// A kind of one file form is asked for under its extension as it lies, a loose file included: only
// kinds of several forms look for theirs in the packs.
TEST_F(ScenePreloadingTest, AKindOfOneFormIsRequestedLooseAsItLies)
{
    FileManager* files = pKernel->GetFileManager();
    const ResourceRef ref{uint8(XMLTemplate::kResourceType), String("A")};
    const String path((oRoot.Path() + "/Resources/XML/A.xml").c_str());
    EXPECT_FALSE(pNext->RequestPreloadResourceFile(ref)) << "the file is asked for";
    EXPECT_TRUE(files->IsFilePreloading(path) || files->IsFileLoaded(path));
    ASSERT_TRUE(FramesUntil([&] { return pNext->RequestPreloadResourceFile(ref); }));
    EXPECT_TRUE(files->IsFileLoaded(path));
}
}
}
