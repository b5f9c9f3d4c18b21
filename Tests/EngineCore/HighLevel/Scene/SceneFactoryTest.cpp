/*
 * Checks how the scene factory names, shares and forgets scenes. CreateScene and GetScene both
 * hand the caller a reference that must be released, while games and players take references of
 * their own, and a scene leaves the factory when the last one goes. The tests follow those counts
 * and compare the log, which is where refused names and the factory's dump can be seen. The last
 * test covers a scene that is still held when the kernel stops.
 */
#include "Tests/Support/SceneTestSupport.h"

#include "EngineCore/LowLevel/Foundation/Crc32.h"

namespace Quorin::EngineCore
{
namespace
{
using Testing::LogLine;
using Testing::LogRecorder;
using Testing::SceneTest;

// Builds the log that Dump is expected to write, from pairs of scene name and reference count. One
// scene {"Level", 3} gives "Scenes (1) :" followed by "    -> 'Level' (3)". The lines are compared
// in order, so pairs must be given in the order the factory lists its scenes. The temporary
// section is fixed at 0.
std::vector<LogLine> DumpLines(const std::vector<std::pair<std::string, int>>& scenes)
{
    // Round brackets are needed: with braces this would be a string of two characters, code 24 and
    // '='.
    const std::string rule(24, '=');
    std::vector<LogLine> lines = {{'M', 0, rule}, {'M', 0, "Dumping Scene Factory :"}, {'M', 0, rule},
                                  {'M', 0, "Scenes (" + std::to_string(scenes.size()) + ") :"}};
    for (const auto& [name, references] : scenes)
        lines.push_back({'M', 0, "    -> '" + name + "' (" + std::to_string(references) + ")"});
    lines.push_back({'M', 0, "Temporary Scenes (0) :"});
    lines.push_back({'M', 0, rule});
    return lines;
}

// Follows one scene from creation to removal by its reference count: 4 with everyone holding it, 3
// without the test, 2 after one player leaves, then gone.
TEST_F(SceneTest, OneSceneIsSharedByTwoUsersAndLeavesTheFactoryWithItsLastHolder)
{
    SceneFactory* factory = pKernel->GetSceneFactory();
    Scene* scene = factory->CreateScene("Level");
    ASSERT_NE(scene, nullptr);
    // The ID is computed from the name alone, so the same name leads to the same ID.
    EXPECT_EQ(scene->GetID(), Crc32::ComputeString("Level", 0));
    EXPECT_TRUE(scene->GetStateFlags() & Scene::kStateRegistered);
    Game* game = NewGame();
    ASSERT_TRUE(game->Start());
    game->AddReferencedScene("Level", 0);
    GamePlayer* first = game->GetPlayer(0);
    GamePlayer* second = game->CreatePlayer(Game::kAnyUserID, Game::kNextRuntimeObjectID, Game::kNextRuntimeObjectID);
    ASSERT_TRUE(first && second);
    for (GamePlayer* user : {first, second})
    {
        // GetScene adds a reference for its caller and SetScene another for the player, so the
        // caller's own is released at once. Without that release the scene would never leave the
        // factory.
        Scene* found = factory->GetScene("Level", "");
        EXPECT_EQ(found, scene);
        user->SetScene(found);
        found->Release();
    }
    EXPECT_EQ(first->GetScene(), scene);
    EXPECT_EQ(second->GetScene(), scene);
    // Only the players count as users; the game holds a reference without being one.
    EXPECT_EQ(scene->GetUserCount(), 2u);
    // The test, the game and the two users.
    EXPECT_EQ(scene->GetReferenceCount(), 4u);
    // The pointer stays usable after this release because the game and both players still hold the
    // scene.
    scene->Release();
    {
        LogRecorder log;
        factory->Dump();
        EXPECT_EQ(LogRecorder::Lines(), DumpLines({{"Level", 3}}));
    }

    first->SetScene(nullptr);
    EXPECT_EQ(scene->GetReferenceCount(), 2u);
    EXPECT_EQ(factory->GetSceneCount(), 1u);
    // The game drops its scene table with itself; the last user then lets go of the scene.
    LogRecorder log;
    // The fixture's list is emptied first so that it no longer names the game that is let go on
    // the next line.
    aGames.clear();
    game->Release();
    // From here on the scene and both players must not be touched through their old pointers.
    EXPECT_EQ(factory->GetSceneCount(), 0u);
    EXPECT_EQ(LogRecorder::CountBeginningWith("Closed Scene 'Level'"), 1u);
    factory->Dump();
    EXPECT_EQ(LogRecorder::CountBeginningWith("    -> "), 0u);
    // Asking for a name the factory no longer knows gives a new, empty scene and not null. It has
    // to be released like any other.
    Scene* fresh = factory->GetScene("Level", "");
    ASSERT_NE(fresh, nullptr);
    EXPECT_FALSE(fresh->IsLoaded());
    EXPECT_EQ(fresh->GetObjectCount(), 0u);
    fresh->Release();
}

// A refused name gives null and must leave nothing behind in the factory.
TEST_F(SceneTest, SceneNamesStayInsideTheScenesFolder)
{
    struct Case
    {
        const char* pName;
        const char* pWarning;
    };
    // The first name is refused silently, the others with a warning. Backslashes count as
    // separators too, and the last name is refused although its one step up would merely cancel
    // "Levels".
    const Case cases[] = {
        {"<Temporary Scene> #3", nullptr},
        {"../Secrets", "Refused scene name '../Secrets' : it leaves the scenes folder"},
        {"/etc/passwd", "Refused scene name '/etc/passwd' : it leaves the scenes folder"},
        {"Levels/../../Up", "Refused scene name 'Levels/../../Up' : it leaves the scenes folder"},
        {"Levels\\..\\Up", "Refused scene name 'Levels\\..\\Up' : it leaves the scenes folder"},
    };
    SceneFactory* factory = pKernel->GetSceneFactory();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pName);
        LogRecorder log;
        EXPECT_EQ(factory->GetScene(c.pName, ""), nullptr);
        // A row without a warning expects an empty log, so the silence is checked as well.
        const std::vector<LogLine> warnings = c.pWarning ? std::vector<LogLine>{{'W', 3, c.pWarning}} : std::vector<LogLine>{};
        EXPECT_EQ(LogRecorder::Lines(), warnings);
    }
    LogRecorder log;
    EXPECT_EQ(factory->CreateScene("../Level"), nullptr);
    EXPECT_EQ(factory->CreateScene(""), nullptr);
    NewScene("Levels/One");
    EXPECT_EQ(factory->CreateScene("Levels/One"), nullptr);
    // Three refusals give three lines: a name that leaves the folder, an empty name and a name
    // already in use. Creating "Levels/One" itself logs nothing and is the one scene counted
    // below.
    EXPECT_EQ(LogRecorder::Lines().size(), 3u);
    EXPECT_EQ(factory->GetSceneCount(), 1u);
}

// The headings are written with a count of 0 even when there is nothing to list.
TEST_F(SceneTest, TheDumpOfAnEmptyFactory)
{
    LogRecorder log;
    pKernel->GetSceneFactory()->Dump();
    EXPECT_EQ(LogRecorder::Lines(), DumpLines({}));
}

// A scene is found by name and data root together. An empty root was used to create this one, and
// the default root must lead to the same scene.
TEST_F(SceneTest, AGameAsksUnderTheDefaultDataRoot)
{
    Scene* scene = NewScene("Level");
    SceneFactory* factory = pKernel->GetSceneFactory();
    Scene* again = factory->GetScene("Level", pKernel->GetDefaultDataRootPath());
    EXPECT_EQ(again, scene);
    again->Release();
    // Asked under another root, the name makes another scene, unloaded.
    Scene* other = factory->GetScene("Level", "/elsewhere/");
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, scene);
    EXPECT_FALSE(other->IsLoaded());
    other->Release();
}

// A scene still held when the kernel stops lets go of its objects while their factory is there.
TEST_F(SceneTest, ASceneHeldPastShutdownIsEmptiedFirst)
{
    // This reference belongs to the test and outlasts Shutdown, which keeps the scene itself
    // readable afterwards.
    Scene* scene = pKernel->GetSceneFactory()->CreateScene("Level");
    ASSERT_NE(scene, nullptr);
    Object* box = pKernel->GetObjectFactory()->CreateObject(Object::kTypeLight, 0);
    ASSERT_TRUE(scene->AddObject(box));
    ASSERT_TRUE(scene->SetObjectTag("box", box->GetID()));
    // The scene is now what keeps the object alive, so emptying it during Shutdown is what lets
    // the object go.
    box->Release();
    pKernel->Shutdown();
    EXPECT_EQ(scene->GetObjectCount(), 0u);
    EXPECT_EQ(scene->GetTagCount(), 0u);
    scene->Release();
}
}
}
