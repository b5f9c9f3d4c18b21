#pragma once

#include "EngineCore/HighLevel/Dynamics/DYNController.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"
#include "EngineCore/HighLevel/Scene/SceneTestSupport.h"

namespace Quorin::EngineCore::Testing
{
// A scene with bodies in it, stepped frame by frame through the scene's own entry.
class DynamicsTest : public SceneTest
{
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        pScene = NewScene("Physics");
    }

    SceneDynamicsManager& Manager() const { return *pScene->GetDynamicsManager(); }

    // An object with a controller, placed, with dynamics and collisions on.
    DYNController& NewBody(const Vector3& position)
    {
        Object* object = New();
        EXPECT_TRUE(pScene->AddObject(object));
        Place(object, position);
        EXPECT_TRUE(object->CreateDYNController());
        DYNController& body = *object->GetDYNController();
        body.EnableDynamics(true);
        body.EnableCollisions(true);
        return body;
    }

    DYNController& NewSphere(const Vector3& position, float radius)
    {
        DYNController& body = NewBody(position);
        body.CreateSphereBody(radius);
        return body;
    }

    // A box that collides but does not move: what a dropped body lands on.
    DYNController& NewGround(const Vector3& size)
    {
        DYNController& ground = NewBody(Vector3(0.0f, 0.0f, 0.0f));
        ground.CreateBoxBody(size);
        ground.EnableDynamics(false);
        return ground;
    }

    // Runs frames of `dt` and returns the number of physics steps they ran.
    uint32 Run(float dt, uint32 frames)
    {
        uint32 steps = 0;
        for (uint32 i = 0; i < frames; ++i)
        {
            EXPECT_TRUE(pScene->Update(dt, ++iFrameID));
            steps += Manager().GetLastStepCount();
        }
        return steps;
    }

    static Vector3 PositionOf(const DYNController& body) { return body.GetOwner()->GetTransform().QueryGlobalTranslation(); }

    Scene* pScene = nullptr;
    uint32 iFrameID = 0;
};
}
