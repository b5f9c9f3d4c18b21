/*
 * Builds animation clips, banks and skinned meshes in memory and puts them to work on a
 * controller, as a layer between a test and whatever fixture it is based on. Each maker gets its
 * resource through `Make`, which records it in one list, and `TearDown` walks that list before the
 * base fixture goes down. Channels and joints are given by name and found by the hash of
 * `NameKey`. A fixture that overrides `TearDown` has to call this one while the services its
 * resources need still run.
 */
#pragma once

#include "EngineCore/HighLevel/Animation/AnimBank.h"
#include "EngineCore/HighLevel/Animation/AnimClip.h"
#include "EngineCore/HighLevel/Animation/AnimController.h"
#include "EngineCore/LowLevel/Foundation/Crc32.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "EngineCore/LowLevel/Graphics/GFXSkinningData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

namespace Quorin::EngineCore::Testing
{
inline uint32 NameKey(const char* name) { return Crc32::Compute(uint32(std::strlen(name)), name, 0); }

// Clips, banks and skinned meshes made in memory, over any test; all released with the test.
template <typename Base>
class AnimResourceMaker : public Base
{
protected:
    using Base::Base;

    // The resources go first, while what the base fixture set up still stands.
    void TearDown() override
    {
        for (Resource* resource : aAnimResources)
            resource->Release();
        aAnimResources.clear();
        Base::TearDown();
    }

    // The reference that `Create` hands out belongs to the list, so callers must not release the
    // pointer they get.
    template <typename Kind>
    Kind* Make()
    {
        Resource* resource = nullptr;
        // EXPECT rather than ASSERT, which returns without a value and so compiles only in void
        // functions.
        EXPECT_TRUE(Kind::Create(resource));
        aAnimResources.push_back(resource);
        return static_cast<Kind*>(resource);
    }

    template <typename Value>
    static void AddKeys(AnimClip* clip, const char* channel, uint32 kind, uint8 type, std::initializer_list<std::pair<uint32, Value>> keys)
    {
        const uint32 id = NameKey(channel);
        // An existing channel is reused, so translations, rotations and scales added by separate
        // calls end up as tracks of one channel.
        if (!clip->GetChannel(id))
        {
            ASSERT_TRUE(clip->AddChannel(id, String(channel)));
        }
        AnimChannel* target = clip->GetChannel(id);
        ASSERT_TRUE(target->AddTrack(kind));
        target->GetTrack(kind)->SetType(type);
        for (const auto& [frame, value] : keys)
            ASSERT_TRUE(target->GetTrack(kind)->AddKey(frame, value));
        // Computed again on every call, so the range takes in the keys just added.
        clip->ComputeKeyFrameRange();
    }
    // The spelled-out key type lets callers pass nested braces such as {{0, a}, {10, b}}, from
    // which `AddKeys` could not deduce `Value`.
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

    // A clip holding one constant translation of the channel.
    AnimClip* TranslationClip(const char* channel, const Vector3& value)
    {
        AnimClip* clip = Make<AnimClip>();
        // Two equal keys stretch the clip over frames 0 to 10 while the value stays the same
        // between them.
        AddTranslations(clip, channel, {{0, value}, {10, value}});
        return clip;
    }

    // Plays clip i of a new bank on layer i of `controller` at levels[i].
    AnimController* PlayClips(AnimController* controller, std::initializer_list<AnimClip*> clips, std::initializer_list<float> levels)
    {
        AnimBank* bank = Make<AnimBank>();
        uint32 index = 0;
        for (AnimClip* clip : clips)
            EXPECT_TRUE(bank->SetClip(index++, clip));
        controller->SetAnimBank(bank);
        index = 0;
        // The levels decide how many layers are set: with clips {a, b} and levels {1.0f, 0.5f},
        // layer 0 plays a at 1 and layer 1 plays b at 0.5. A clip without a level is only put in
        // the bank.
        for (float level : levels)
        {
            controller->SetCurrentClip(index, index);
            controller->SetPlaybackLevel(index, level, 0.0f);
            ++index;
        }
        return controller;
    }

    struct JointSpec
    {
        const char* pName;
        const char* pParent;
        Vector3 oTranslation;
    };
    // A mesh skinned with the joints given.
    GFXMesh* MakeSkinnedMesh(std::initializer_list<JointSpec> joints)
    {
        GFXSkeleton* skeleton = Make<GFXSkeleton>();
        for (const JointSpec& joint : joints)
            EXPECT_TRUE(skeleton->AddJoint(String(joint.pName), String(joint.pParent), joint.oTranslation, Quaternion(), Quaternion()));
        // Comes after the loop, so that the pose covers all the joints.
        skeleton->ComputeBindPose();
        GFXMesh* mesh = Make<GFXMesh>();
        mesh->SetSkeleton(skeleton);
        return mesh;
    }

    static const GFXSkinningData::Joint& JointOf(const GFXSkinningData* data, const char* name)
    {
        return data->GetJoint(data->GetSkeleton()->GetJointIndex(NameKey(name)));
    }

    std::vector<Resource*> aAnimResources;
};
}
