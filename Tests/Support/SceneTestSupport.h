#pragma once

#include "EngineCore/HighLevel/AI/MessageManager.h"
#include "Tests/Support/ObjectTestSupport.h"

namespace Quorin::EngineCore::Testing
{
// Objects held by the test, made plain, from a model, or as groups, and put into scenes.
class SceneTest : public ObjectTest
{
protected:
    Object* Make(ObjectModel* model, uint32 id)
    {
        Object* object = Factory()->CreateObjectFromModel(model, id);
        EXPECT_NE(object, nullptr);
        aObjects.push_back(object);
        return object;
    }

    // A group object with `count` plain children.
    Object* NewGroup(uint32 count)
    {
        Object* group = New(Object::kTypeGroup);
        for (uint32 i = 0; i < count; ++i)
            Attach(group, New());
        return group;
    }

    // A started game with two referenced scenes, "Paused" and "Running", each holding one runtime
    // object of a model that runs `ai`: the sleeper in the first, the walker in the second.
    struct TwoScenes
    {
        Game* pGame = nullptr;
        Scene* pPaused = nullptr;
        Scene* pRunning = nullptr;
        Object* pSleeper = nullptr;
        Object* pWalker = nullptr;
    };
    TwoScenes NewTwoScenes(AIModel* ai)
    {
        TwoScenes world;
        world.pGame = NewGame();
        EXPECT_TRUE(world.pGame->Start());
        ObjectModel* guard = NewModel("Guard");
        guard->AddAIModel(ai);
        world.pPaused = NewScene("Paused");
        world.pRunning = NewScene("Running");
        // Object values find their objects among the game's scenes.
        world.pGame->AddReferencedScene("Paused", 0);
        world.pGame->AddReferencedScene("Running", 0);
        world.pSleeper = world.pGame->CreateRuntimeObject(guard, Game::kNextRuntimeObjectID);
        world.pWalker = world.pGame->CreateRuntimeObject(guard, Game::kNextRuntimeObjectID);
        EXPECT_TRUE(world.pSleeper && world.pWalker);
        if (world.pSleeper && world.pWalker)
        {
            world.pPaused->AddObject(world.pSleeper);
            world.pRunning->AddObject(world.pWalker);
        }
        return world;
    }

    // `count` new objects of the type, added to the scene.
    std::vector<Object*> AddNew(Scene* scene, uint32 count, uint32 typeFlags = 0)
    {
        std::vector<Object*> objects;
        for (uint32 i = 0; i < count; ++i)
        {
            objects.push_back(New(typeFlags));
            EXPECT_TRUE(scene->AddObject(objects.back()));
        }
        return objects;
    }
};
}
