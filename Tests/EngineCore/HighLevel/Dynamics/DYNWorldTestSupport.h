#pragma once

#include "EngineCore/HighLevel/Dynamics/DYNController.h"
#include "EngineCore/HighLevel/Dynamics/DYNOwner.h"
#include "EngineCore/HighLevel/Dynamics/DYNWorld.h"
#include "EngineCore/LowLevel/Foundation/Transform.h"
#include "Tests/Support/DYNBodyTestSupport.h"
#include "Tests/Support/MemoryFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <optional>

namespace Quorin::EngineCore::Testing
{
// What a body moves, standing in for an object: a transform, a controller until the test takes it
// away, and a count of the holds that joints take on it.
class TestDYNOwner final : public DYNOwner
{
public:
    TestDYNOwner() { oController.emplace(this); }

    Transform& GetTransform() override { return oTransform; }
    const Transform& GetTransform() const override { return oTransform; }
    DYNController* GetDYNController() const override { return oController ? &*oController : nullptr; }
    void AddRef() override { ++iReferences; }
    void Release() override { --iReferences; }
    void WriteLogName(char* text, uint32 size) const override { std::snprintf(text, size, "test body"); }

    // Placed as an object's update places it.
    void Place(const Vector3& position)
    {
        oTransform.SetTranslation(position, kParentSpace);
        oTransform.ComputeGlobalMatrix();
    }
    void DestroyController() { oController.reset(); }

    uint32 iReferences = 1;

private:
    Transform oTransform;
    // Last: its body and joints go before the transform they read.
    mutable std::optional<DYNController> oController;
};

// A world stepping the controllers of the test's owners, in the order they were made.
class TestDYNWorld final : public DYNWorld
{
public:
    explicit TestDYNWorld(const std::deque<TestDYNOwner>& owners) : rOwners(owners) {}

private:
    uint32 GetControllerCount() const override { return uint32(rOwners.size()); }
    DYNController* GetControllerAt(uint32 index) const override { return rOwners[index].GetDYNController(); }

    const std::deque<TestDYNOwner>& rOwners;
};

// A world with bodies in it, stepped frame by frame; records are written to and read from memory.
class DYNWorldFixture : public ::testing::Test, protected MemoryFiles
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(DYNWorld::InitPhysicsLibrary());
        oWorld.emplace(aOwners);
        Install();
    }
    void TearDown() override
    {
        Remove();
        RemoveOwners();
        oWorld.reset();
        DYNWorld::ShutdownPhysicsLibrary();
    }

    DYNWorld& World() { return *oWorld; }

    // An owner with a controller, placed, with dynamics and collisions on.
    DYNController& NewBody(const Vector3& position)
    {
        TestDYNOwner& owner = aOwners.emplace_back();
        owner.Place(position);
        DYNController& body = *owner.GetDYNController();
        body.EnableDynamics(true);
        body.EnableCollisions(true);
        return body;
    }

    static TestDYNOwner& OwnerOf(const DYNController& body) { return *static_cast<TestDYNOwner*>(body.GetOwner()); }

    // Every owner gone and a fresh world.
    void Clear()
    {
        RemoveOwners();
        World().Reset();
    }

    // Runs frames of `dt` and returns the number of physics steps they ran.
    uint32 Run(float dt, uint32 frames)
    {
        uint32 steps = 0;
        for (uint32 i = 0; i < frames; ++i)
        {
            World().Update(dt);
            steps += World().GetLastStepCount();
        }
        return steps;
    }

private:
    // Joints let go of their other owners first: an owner may be gone before the joint that holds it.
    void RemoveOwners()
    {
        for (TestDYNOwner& owner : aOwners)
            if (DYNController* body = owner.GetDYNController())
                body->DestroyAllJoints();
        aOwners.clear();
    }

    // Stable addresses: controllers point at their owners.
    std::deque<TestDYNOwner> aOwners;
    std::optional<TestDYNWorld> oWorld;
};

using DYNWorldTest = DYNBodiesOn<DYNWorldFixture>;
}
