#pragma once

#include "EngineCore/HighLevel/Animation/AnimController.h"
#include "EngineCore/HighLevel/Animation/AnimOwner.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Foundation/Box.h"
#include "EngineCore/LowLevel/Foundation/Transform.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "Tests/Support/AnimResourceMaker.h"

#include <deque>

namespace Quorin::EngineCore::Testing
{
// What a controller poses, standing in for an object: a transform, a box, the time factor of its
// scene, the skinned mesh instance it was given, and a count of the poses that moved its bounds.
class TestAnimOwner final : public AnimOwner
{
public:
    TestAnimOwner() : oController(this) {}

    Transform& GetTransform() override { return oTransform; }
    const Transform& GetTransform() const override { return oTransform; }
    const Box& GetWorldBox() const override { return oWorldBox; }
    float GetAnimationTimeFactor() const override { return fTimeFactor; }
    const GFXMeshInstance* GetAnimatedMeshInstance() const override { return bHasMesh ? &oMeshInstance : nullptr; }
    void OnPoseMovedBounds() override { ++iBoundsMoves; }

    AnimController& GetController() { return oController; }
    GFXMeshInstance* GetMeshInstance() { return bHasMesh ? &oMeshInstance : nullptr; }
    void SetMesh(GFXMesh* mesh)
    {
        oMeshInstance.SetMesh(mesh);
        bHasMesh = true;
    }

    float fTimeFactor = 1.0f;
    uint32 iBoundsMoves = 0;

private:
    Transform oTransform;
    Box oWorldBox;
    GFXMeshInstance oMeshInstance;
    bool bHasMesh = false;
    // Last: it lets its bank go while the mesh instance still stands.
    AnimController oController;
};

// Controllers over test owners, with the clips, banks and skeletons they play, in a kernel of its
// own services alone: controllers ask its resource factory for the banks their records name.
class AnimControllerTest : public AnimResourceMaker<::testing::Test>
{
protected:
    using Owner = TestAnimOwner;

    void SetUp() override { ASSERT_TRUE(Kernel::GetInstance()->Init(1)); }
    void TearDown() override
    {
        aOwners.clear();
        AnimResourceMaker::TearDown();
        Kernel::GetInstance()->Shutdown();
    }

    // An owner with a controller playing `bank`.
    AnimController* NewAnimated(AnimBank* bank, Owner*& owner)
    {
        owner = &aOwners.emplace_back();
        AnimController* controller = &owner->GetController();
        controller->SetAnimBank(bank);
        return controller;
    }

    // Without a bank: layer 0 over key frames 0 to 30 in `mode`, its cursor at `cursor`.
    AnimController* NewPlaying(uint32 mode, float cursor)
    {
        Owner* owner = nullptr;
        AnimController* controller = NewAnimated(nullptr, owner);
        controller->SetPlaybackKeyFrameEnd(0, 30);
        controller->SetPlaybackKeyFrameBegin(0, 0);
        controller->SetPlaybackMode(0, mode);
        controller->SetPlaybackCursor(0, cursor);
        return controller;
    }

    // The owner's mesh, skinned with the joints given.
    GFXSkinningData* MakeSkinned(Owner* owner, std::initializer_list<JointSpec> joints)
    {
        owner->SetMesh(MakeSkinnedMesh(joints));
        return owner->GetMeshInstance()->GetSkinningData();
    }

    // Stable addresses: controllers point at their owners.
    std::deque<Owner> aOwners;
};
}
