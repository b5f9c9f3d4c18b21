#pragma once

#include "EngineCore/HighLevel/Animation/AnimController.h"
#include "EngineCore/HighLevel/Object/ObjectShapeAttributes.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "Tests/Support/AnimResourceMaker.h"
#include "Tests/Support/ObjectRecordTestSupport.h"

namespace Quorin::EngineCore::Testing
{
// Animated objects over any object test, with the clips and banks they play.
template <typename Base>
class AnimatedObjectTest : public AnimResourceMaker<Base>
{
protected:
    using AnimResourceMaker<Base>::AnimResourceMaker;

    // An object with a controller playing `bank`.
    AnimController* NewAnimated(AnimBank* bank, Object*& object)
    {
        object = this->New();
        EXPECT_TRUE(object->CreateAnimController());
        AnimController* controller = object->GetAnimController();
        controller->SetAnimBank(bank);
        return controller;
    }
};

// What an object brings to its controller: records, copies, a camera's eye, a shape's skeleton and
// the objects bound to its joints.
class ObjectAnimationTest : public AnimatedObjectTest<ObjectRecordTest>
{
protected:
    // A shape whose mesh is skinned with the joints given.
    GFXSkinningData* MakeSkinned(Object* object, std::initializer_list<JointSpec> joints)
    {
        GFXMesh* mesh = MakeSkinnedMesh(joints);
        object->CreateAttributes(Object::kTypeShape, false);
        EXPECT_TRUE(object->GetShapeAttributes()->SetMesh(mesh));
        return object->GetShapeAttributes()->GetMeshInstance()->GetSkinningData();
    }
};
}
