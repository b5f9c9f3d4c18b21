#include "EngineCore/HighLevel/Game/GameTestSupport.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Object/ObjectGroupAttributes.h"

namespace Quorin::EngineCore
{
namespace
{
using Testing::GameTest;
using Testing::LogLine;
using Testing::LogRecorder;

// Objects made straight from the kernel's factory, each held by the test until it lets go.
class SceneTest : public GameTest
{
protected:
    void TearDown() override
    {
        for (Object* object : aObjects)
            object->Release();
        GameTest::TearDown();
    }

    Object* Make(ObjectModel* model, uint32 id)
    {
        Object* object = pKernel->GetObjectFactory()->CreateObjectFromModel(model, id);
        EXPECT_NE(object, nullptr);
        aObjects.push_back(object);
        return object;
    }

    std::vector<Object*> aObjects;
};

TEST_F(SceneTest, UsersArePresentOnceInArrivalOrder)
{
    Scene* scene = NewScene("Level");
    scene->AddUser(4);
    scene->AddUser(1);
    scene->AddUser(4);
    ASSERT_EQ(scene->GetUserCount(), 2u);
    EXPECT_EQ(scene->GetUserAt(0), 4u);
    EXPECT_EQ(scene->GetUserAt(1), 1u);
    scene->RemoveUser(9);
    scene->RemoveUser(4);
    EXPECT_FALSE(scene->HasUser(4));
    EXPECT_TRUE(scene->HasUser(1));
    scene->RemoveAllUsers();
    EXPECT_EQ(scene->GetUserCount(), 0u);
}

TEST_F(SceneTest, ObjectsComeWithTheirChildrenAndLeaveWithThemOnlyWhenAsked)
{
    Scene* scene = NewScene("Level");
    Scene* other = NewScene("Other");
    ObjectModel* pair = NewModel("Pair", Object::kTypeGroup);
    pair->AddChildModel(NewModel("Box"));
    Object* group = Make(pair, 10);
    Object* child = group->GetGroupAttributes()->GetChildAt(0);
    EXPECT_FALSE(scene->AddObject(nullptr));
    ASSERT_TRUE(scene->AddObject(group));
    EXPECT_EQ(scene->GetObjectCount(), 2u);
    EXPECT_EQ(scene->FindObject(10), group);
    EXPECT_EQ(child->GetScene(), scene);
    EXPECT_EQ(group->GetReferenceCount(), 2u);

    scene->RemoveObject(group, false);
    EXPECT_EQ(scene->GetObjectCount(), 1u);
    EXPECT_EQ(scene->FindObject(10), nullptr);
    EXPECT_EQ(child->GetScene(), scene);
    EXPECT_EQ(group->GetReferenceCount(), 1u);

    // Moving to another scene takes the object out of the first.
    ASSERT_TRUE(other->AddObject(group));
    EXPECT_EQ(scene->GetObjectCount(), 0u);
    EXPECT_EQ(other->GetObjectCount(), 2u);
    other->RemoveObject(group, true);
    EXPECT_EQ(other->GetObjectCount(), 0u);
    other->RemoveObject(group, true);
}

TEST_F(SceneTest, ClearEmptiesTheSceneAndReleasesWhatItHeld)
{
    Scene* scene = NewScene("Level");
    Object* camera = Make(NewModel("Eye", Object::kTypeCamera), 3);
    Object* box = Make(NewModel("Box"), 4);
    scene->AddObject(camera);
    scene->AddObject(box);
    EXPECT_FALSE(scene->SetDefaultCamera(box));
    EXPECT_TRUE(scene->SetDefaultCamera(camera));
    scene->SetActiveCamera(camera);
    scene->AddUser(1);
    scene->GetViewingCameras().Add(camera);
    pKernel->SetStandaloneScene(scene);
    EXPECT_EQ(camera->GetReferenceCount(), 3u);

    scene->Clear();
    EXPECT_FALSE(scene->IsLoaded());
    EXPECT_EQ(scene->GetObjectCount(), 0u);
    EXPECT_EQ(scene->GetUserCount(), 0u);
    EXPECT_EQ(scene->GetActiveCamera(), nullptr);
    EXPECT_EQ(scene->GetDefaultCamera(), nullptr);
    EXPECT_EQ(scene->GetViewingCameras().GetCount(), 0u);
    EXPECT_EQ(pKernel->GetStandaloneScene(), nullptr);
    EXPECT_EQ(camera->GetReferenceCount(), 1u);
    EXPECT_EQ(box->GetScene(), nullptr);
}

TEST_F(SceneTest, ReinitResetsALoadedSceneOnly)
{
    Scene* scene = NewScene("Level");
    Object* box = Make(NewModel("Box"), 4);
    scene->AddObject(box);
    box->SetRuntimeFlags(Object::kRuntimeActive, true);
    {
        LogRecorder log;
        scene->Reinit();
        const std::vector<LogLine> expected = {{'M', 0, "Scene 'Level' reinitialized"}};
        EXPECT_EQ(LogRecorder::Lines(), expected);
    }
    EXPECT_FALSE(box->IsActive());
    scene->Clear();
    LogRecorder log;
    scene->Reinit();
    EXPECT_TRUE(LogRecorder::Lines().empty());
}

TEST_F(SceneTest, ASceneStepsOncePerFrame)
{
    Scene* scene = NewScene("Level");
    EXPECT_TRUE(scene->Update(0.03f, 0));
    EXPECT_FALSE(scene->Update(0.03f, 0));
    EXPECT_TRUE(scene->Update(0.03f, 1));
    EXPECT_FALSE(scene->Update(0.03f, 1));
    scene->Reinit();
    EXPECT_TRUE(scene->Update(0.03f, 1));
}

TEST_F(SceneTest, TheFactorySharesScenesByName)
{
    SceneFactory* factory = pKernel->GetSceneFactory();
    Scene* scene = NewScene("Level");
    {
        LogRecorder log;
        EXPECT_EQ(factory->CreateScene("Level"), nullptr);
        EXPECT_EQ(factory->CreateScene(""), nullptr);
        EXPECT_EQ(factory->GetScene("level", ""), nullptr);
        EXPECT_EQ(LogRecorder::Lines().size(), 3u);
    }
    Scene* again = factory->GetScene("Level", "");
    EXPECT_EQ(again, scene);
    EXPECT_EQ(scene->GetReferenceCount(), 2u);
    again->Release();

    const std::string rule(24, '=');
    {
        LogRecorder log;
        factory->Dump();
        const std::vector<LogLine> expected = {{'M', 0, rule},          {'M', 0, "Dumping Scene Factory :"},
                                               {'M', 0, rule},          {'M', 0, "Scenes (1) :"},
                                               {'M', 0, "    -> 'Level' (1)"}, {'M', 0, "Temporary Scenes (0) :"},
                                               {'M', 0, rule}};
        EXPECT_EQ(LogRecorder::Lines(), expected);
    }
    aScenes.clear();
    scene->Release();
    EXPECT_EQ(factory->GetSceneCount(), 0u);
}

TEST_F(SceneTest, AnObjectRunsTheAIModelsOfItsModel)
{
    ObjectModel* guard = NewModel("Guard");
    guard->AddAIModel(NewAIModel("Patrol", {"onEnterFrame"}));
    EXPECT_FALSE(guard->AddAIModel(nullptr));
    EXPECT_FALSE(guard->AddChildModel(guard));
    Object* object = Make(guard, 0x80000010);
    ASSERT_NE(object->GetAIController(), nullptr);
    EXPECT_TRUE(object->GetFlags() & Object::kFlagHasAIController);
    EXPECT_EQ(object->GetAIController()->GetObject(), object);
    object->GetAIController()->RunOneFrame(0.03f);
    EXPECT_EQ(TakeHeard(), Testing::Lines{"object 2147483664:onEnterFrame()"});
    EXPECT_EQ(Make(NewModel("Rock"), 1)->GetAIController(), nullptr);
}

TEST_F(SceneTest, TheModelFactorySharesModelsByName)
{
    ObjectModelFactory* factory = pKernel->GetObjectModelFactory();
    ObjectModel* tree = NewModel("Tree");
    {
        LogRecorder log;
        EXPECT_EQ(factory->CreateObjectModel("Tree"), nullptr);
        EXPECT_EQ(factory->GetObjectModel("Bush", ""), nullptr);
        EXPECT_EQ(LogRecorder::CountBeginningWith("Cannot load object model 'Bush'"), 1u);
    }
    ObjectModel* again = factory->GetObjectModel("Tree", "");
    EXPECT_EQ(again, tree);
    again->Release();
    LogRecorder log;
    factory->Dump();
    EXPECT_EQ(LogRecorder::CountBeginningWith("    [000] 'Tree' (ref:1)"), 1u);
    aModels.clear();
    tree->Release();
    EXPECT_EQ(factory->GetObjectModelCount(), 0u);
}
}
}
