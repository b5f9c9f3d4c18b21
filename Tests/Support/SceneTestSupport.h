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
