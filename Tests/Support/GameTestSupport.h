/*
 * Runs a kernel for each test, feeds it games built in memory, and turns what AI handlers and
 * native plug-ins report into lines of text. Handlers and plug-ins append to one static list, so a
 * test can check their order relative to each other. Set-up adjusts the hooks before the kernel
 * starts, then clears the static state an earlier test may have left. Games, scenes and models
 * made through the helpers are recorded in the fixture and released at tear-down, while the kernel
 * still runs.
 */
#pragma once

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIInstance.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Object/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "Tests/Support/KernelTestSupport.h"
#include "Tests/Support/MemoryFiles.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/QelX/Plugin.h"
#include "Tests/Support/RecordingGL.h"
#include "Tools/Game/GameFileWriter.h"

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

namespace Quorin::EngineCore::Testing
{
// What the AI handlers and plug-ins of a test heard, in order: "<user>:<handler>(<numbers>)" for a
// user's AI, "object <id>:<handler>(...)" for an object's, "plugin <name>:<event>" for plug-ins.
struct Heard
{
    // A static local of an inline function, so all source files of the test program share one
    // list. It outlives a test, which is why `SetUp` clears it.
    static std::vector<std::string>& Lines()
    {
        static std::vector<std::string> lines;
        return lines;
    }

    // Numbers are written with "%g" and any other type as its string value in quotes: 1.5 and the
    // text a give "1.5,'a'". The buffer holds 31 characters, so a text of more than 29 loses its
    // closing quote.
    static std::string Arguments(const AIVariable* arguments, uint32 count)
    {
        std::string text;
        for (uint32 i = 0; i < count; ++i)
        {
            char number[32];
            if (arguments[i].GetType() == AIVariable::kTypeNumber)
                std::snprintf(number, sizeof number, "%g", double(arguments[i].GetNumberValue()));
            else
                std::snprintf(number, sizeof number, "'%s'", arguments[i].GetStringValue().GetBuffer());
            if (i)
                text += ',';
            text += number;
        }
        return text;
    }

    // `name` is the user data given to `AddHandler`. A controller without a user must have an
    // object, since its ID is read unchecked. User 1 hearing onMove with the number 2 records
    // "1:onMove(2)".
    static void Handler(AIInstance& instance, const AIVariable* arguments, uint32 count, void* name)
    {
        const AIController* controller = instance.GetController();
        const std::string who = controller->GetUser() ? std::to_string(controller->GetUser()->GetID())
                                                      : "object " + std::to_string(controller->GetObject()->GetID());
        Lines().push_back(who + ":" + static_cast<const char*>(name) + "(" + Arguments(arguments, count) + ")");
    }

    // Keeps the handler names alive for the handlers' user data.
    static const char* Keep(const std::string& name)
    {
        // A deque does not move its elements when it grows at the end, so pointers returned
        // earlier stay valid. In a vector, growth would move the strings, and short ones keep
        // their characters inside the string object.
        static std::deque<std::string> names;
        names.push_back(name);
        return names.back().c_str();
    }
};

// An AI model whose handlers record what they hear.
inline AIModel* MakeAIModel(const char* name, const std::vector<std::string>& handlers)
{
    Resource* resource = nullptr;
    EXPECT_TRUE(AIModel::Create(resource));
    AIModel* model = static_cast<AIModel*>(resource);
    model->SetName(name);
    // The kept copy is registered as user data, because `handlers` may be gone by the time a
    // handler runs. The cast only fits the `void*` parameter: `Handler` just reads the name.
    for (const std::string& handler : handlers)
        EXPECT_TRUE(model->AddHandler(handler.c_str(), &Heard::Handler, const_cast<char*>(Heard::Keep(handler))));
    return model;
}

// Game files served from memory by path, the way the download cache serves files.
struct GameFiles : MemoryFiles
{
    static std::string PathOf(const std::string& name) { return "Games/" + name + ".gam"; }

    // Adding a name again replaces its earlier content.
    static void Add(const std::string& name, const std::string& bytes) { Files()[PathOf(name)] = bytes; }

    static std::string Bytes(const Tools::GameDescription& description)
    {
        Buffer bytes;
        EXPECT_TRUE(Tools::GameFileWriter::WriteToBuffer(description, bytes));
        // Built with an explicit size, since the file's bytes may contain zeros.
        return std::string(reinterpret_cast<const char*>(bytes.GetData()), bytes.GetDataSize());
    }

    static void Add(const std::string& name, const Tools::GameDescription& description) { Add(name, Bytes(description)); }
};

// A native plug-in that records the engine events and the handles it is given.
class RecordingPlugin : public QelX::Plugin
{
public:
    RecordingPlugin(const char* name, std::uint32_t version) : sName(name), iVersion(version) {}

    std::uint32_t GetVersion() const override { return iVersion; }
    void SetContentsDirectory(const char* path) override { sContents = path; }
    QelX::AIEngineAPI* GetAIEngineAPI() override { return nullptr; }
    std::uint32_t GetAIPackageCount() const override { return 0; }
    QelX::AIPackage* GetAIPackageAt(std::uint32_t) override { return nullptr; }
    // The handle setters note which one was called and in what order, not the value passed.
    void SetPlatformHandle1(std::uint32_t) override { aHandles.push_back("platform 1"); }
    void SetGraphicsDeviceHandle(void*) override { aHandles.push_back("graphics"); }
    void SetSoundDeviceHandle(void*) override { aHandles.push_back("sound"); }
    void SetPlatformHandle2(std::uint32_t) override { aHandles.push_back("platform 2"); }
    void OnEngineEvent(std::uint32_t code, void*, void*) override
    {
        // Goes to the shared list rather than to `aHandles`, so that plug-in events interleave
        // with the handlers' lines.
        Heard::Lines().push_back("plugin " + sName + ":" + EventName(code));
    }

    static std::string EventName(std::uint32_t code)
    {
        switch (code)
        {
        case Game::kEventGameStarted: return "started";
        case Game::kEventFrameBegins: return "frame begins";
        case Game::kEventFrameEnds: return "frame ends";
        case Game::kEventPaused: return "paused";
        case Game::kEventResumed: return "resumed";
        case Game::kEventApplicationWillQuit: return "will quit";
        case Game::kEventRenderBegins: return "render begins";
        case Game::kEventRenderEnds: return "render ends";
        // An event without a name here still shows up, as its decimal code.
        default: return std::to_string(code);
        }
    }

    std::string sName;
    std::uint32_t iVersion;
    std::string sContents;
    std::vector<std::string> aHandles;
};

// A running kernel with the high-level services. The objects a test makes through its helpers are
// given back before the kernel shuts down, games first.
class GameTest : public KernelTest
{
protected:
    void SetUp() override
    {
        KernelTest::SetUp();
        // Starts from the hooks already in place, so an override of `AdjustHooks` changes only the
        // services it cares about.
        KernelHooks hooks = pKernel->GetHooks();
        AdjustHooks(hooks);
        ASSERT_TRUE(pKernel->SetHooks(hooks));
        ASSERT_TRUE(pKernel->Init(1));
        // The graphics device draws into a recording driver when a test initialises it.
        RecordingGL::Reset();
        if (GFXDevice* device = pKernel->GetGFXDevice())
            device->SetHost(&oGLHost);
        Heard::Lines().clear();
        Game::RemoveStaticPlugins();
        GameFiles::Install();
    }

    void TearDown() override
    {
        for (Game* game : aGames)
            game->Release();
        for (Scene* scene : aScenes)
            scene->Release();
        for (ObjectModel* model : aModels)
            model->Release();
        for (AIModel* model : aAIModels)
            model->Release();
        Game::RemoveStaticPlugins();
        // The memory files stay installed until the kernel is down, so a read during shutdown
        // still finds them.
        KernelTest::TearDown();
        GameFiles::Remove();
    }

    // Fixtures replace services here before the kernel starts.
    virtual void AdjustHooks(KernelHooks&) {}

    // The game of that name; without a file of its own, one that describes nothing.
    Game* NewGame(const char* name = "Sample")
    {
        // A file added beforehand under this name is kept, so a test that wants a particular game
        // calls `GameFiles::Add` first.
        if (!GameFiles::Files().count(GameFiles::PathOf(name)))
            GameFiles::Add(name, Tools::GameDescription());
        Game* game = pKernel->GetGameFactory()->GetGame(name);
        EXPECT_NE(game, nullptr);
        // Recorded on each call, so asking twice for one name leads to two releases at tear-down.
        aGames.push_back(game);
        return game;
    }

    AIModel* NewAIModel(const char* name, const std::vector<std::string>& handlers)
    {
        aAIModels.push_back(MakeAIModel(name, handlers));
        return aAIModels.back();
    }

    ObjectModel* NewModel(const char* name, uint32 typeFlags = 0)
    {
        ObjectModel* model = pKernel->GetObjectModelFactory()->CreateObjectModel(name);
        EXPECT_NE(model, nullptr);
        model->SetTypeFlags(typeFlags);
        aModels.push_back(model);
        return model;
    }

    Scene* NewScene(const char* name)
    {
        Scene* scene = pKernel->GetSceneFactory()->CreateScene(name);
        EXPECT_NE(scene, nullptr);
        aScenes.push_back(scene);
        return scene;
    }

    // A game whose main user runs an AI model that records the given handlers.
    Game* NewGameWithUserAI(const std::vector<std::string>& handlers)
    {
        Game* game = NewGame();
        game->AddUserAIModel(NewAIModel("UserAI", handlers));
        return game;
    }

    // The factory's live objects, leaving out the template objects of the test's models.
    uint32 LiveObjectCount() const
    {
        // With 9 objects in use and two models whose templates hold 3 and 1 objects, the result is
        // 5. Only models made through `NewModel` are left out.
        uint32 count = pKernel->GetObjectFactory()->GetUsedCount();
        for (const ObjectModel* model : aModels)
            count -= TreeSize(model->GetTemplateObject());
        return count;
    }

    static uint32 TreeSize(const Object* object)
    {
        // Null counts as 0 and an object without group attributes as 1. A group with two plain
        // children gives 1 + 1 + 1 = 3.
        uint32 size = object ? 1 : 0;
        if (const ObjectGroupAttributes* group = object ? object->GetGroupAttributes() : nullptr)
            for (uint32 i = 0; i < group->GetChildCount(); ++i)
                size += TreeSize(group->GetChildAt(i));
        return size;
    }

    std::vector<std::string> TakeHeard()
    {
        std::vector<std::string> heard;
        // The swap leaves the shared list empty, so the next call returns only what was heard
        // since this one.
        heard.swap(Heard::Lines());
        return heard;
    }

    std::vector<Game*> aGames;
    std::vector<Scene*> aScenes;
    std::vector<ObjectModel*> aModels;
    std::vector<AIModel*> aAIModels;
    // The graphics device is given this member's address; it lives until after `TearDown` has shut
    // the kernel down.
    RecordingGLHost oGLHost;
};

using Lines = std::vector<std::string>;
}
