#pragma once

#include "EngineCore/HighLevel/Animation/AnimBank.h"
#include "EngineCore/HighLevel/Animation/AnimClip.h"
#include "EngineCore/HighLevel/Animation/AnimController.h"
#include "EngineCore/HighLevel/Object/ObjectShapeAttributes.h"
#include "EngineCore/LowLevel/Foundation/Crc32.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "EngineCore/LowLevel/Graphics/GFXSkinningData.h"
#include "Tests/Support/ObjectRecordTestSupport.h"

#include <cstring>
#include <utility>
#include <vector>

namespace Quorin::EngineCore::Testing
{
inline uint32 NameKey(const char* name) { return Crc32::Compute(uint32(std::strlen(name)), name, 0); }

// Clips and banks made in memory for animated objects, over any object test; all released with the
// test.
template <typename Base>
class AnimatedObjectTest : public Base
{
protected:
    using Base::Base;

    void TearDown() override
    {
        for (Resource* resource : aAnimResources)
            resource->Release();
        aAnimResources.clear();
        Base::TearDown();
    }

    template <typename Kind>
    Kind* Make()
    {
        Resource* resource = nullptr;
        EXPECT_TRUE(Kind::Create(resource));
        aAnimResources.push_back(resource);
        return static_cast<Kind*>(resource);
    }

    template <typename Value>
    static void AddKeys(AnimClip* clip, const char* channel, uint32 kind, uint8 type, std::initializer_list<std::pair<uint32, Value>> keys)
    {
        const uint32 id = NameKey(channel);
        if (!clip->GetChannel(id))
        {
            ASSERT_TRUE(clip->AddChannel(id, String(channel)));
        }
        AnimChannel* target = clip->GetChannel(id);
        ASSERT_TRUE(target->AddTrack(kind));
        target->GetTrack(kind)->SetType(type);
        for (const auto& [frame, value] : keys)
            ASSERT_TRUE(target->GetTrack(kind)->AddKey(frame, value));
        clip->ComputeKeyFrameRange();
    }
    static void AddTranslations(AnimClip* clip, const char* channel, std::initializer_list<std::pair<uint32, Vector3>> keys)
    {
        AddKeys(clip, channel, AnimChannel::kTrackTranslation, AnimCurve::kTypeVector3, keys);
    }
    static void AddRotations(AnimClip* clip, const char* channel, std::initializer_list<std::pair<uint32, Quaternion>> keys)
    {
        AddKeys(clip, channel, AnimChannel::kTrackRotation, AnimCurve::kTypeQuaternion, keys);
    }
    static void AddScales(AnimClip* clip, const char* channel, std::initializer_list<std::pair<uint32, Vector3>> keys)
    {
        AddKeys(clip, channel, AnimChannel::kTrackScale, AnimCurve::kTypeVector3, keys);
    }

    AnimBank* MakeBank(std::initializer_list<std::pair<uint32, AnimClip*>> clips)
    {
        AnimBank* bank = Make<AnimBank>();
        for (const auto& [index, clip] : clips)
            EXPECT_TRUE(bank->SetClip(index, clip));
        return bank;
    }

    // An object with a controller playing `bank`.
    AnimController* NewAnimated(AnimBank* bank, Object*& object)
    {
        object = this->New();
        EXPECT_TRUE(object->CreateAnimController());
        AnimController* controller = object->GetAnimController();
        controller->SetAnimBank(bank);
        return controller;
    }

    // Without a bank: layer 0 over key frames 0 to 30 in `mode`, its cursor at `cursor`.
    AnimController* NewPlaying(uint32 mode, float cursor)
    {
        Object* object = nullptr;
        AnimController* controller = NewAnimated(nullptr, object);
        controller->SetPlaybackKeyFrameEnd(0, 30);
        controller->SetPlaybackKeyFrameBegin(0, 0);
        controller->SetPlaybackMode(0, mode);
        controller->SetPlaybackCursor(0, cursor);
        return controller;
    }

    std::vector<Resource*> aAnimResources;
};

// Skinned shapes besides.
class AnimControllerTest : public AnimatedObjectTest<ObjectRecordTest>
{
protected:
    struct JointSpec
    {
        const char* pName;
        const char* pParent;
        Vector3 oTranslation;
    };
    // A shape whose mesh is skinned with the joints given.
    GFXSkinningData* MakeSkinned(Object* object, std::initializer_list<JointSpec> joints)
    {
        GFXSkeleton* skeleton = Make<GFXSkeleton>();
        for (const JointSpec& joint : joints)
            EXPECT_TRUE(skeleton->AddJoint(String(joint.pName), String(joint.pParent), joint.oTranslation, Quaternion(), Quaternion()));
        skeleton->ComputeBindPose();
        GFXMesh* mesh = Make<GFXMesh>();
        mesh->SetSkeleton(skeleton);
        object->CreateAttributes(Object::kTypeShape, false);
        EXPECT_TRUE(object->GetShapeAttributes()->SetMesh(mesh));
        return object->GetShapeAttributes()->GetMeshInstance()->GetSkinningData();
    }

    static const GFXSkinningData::Joint& JointOf(const GFXSkinningData* data, const char* name)
    {
        return data->GetJoint(data->GetSkeleton()->GetJointIndex(NameKey(name)));
    }
};
}
