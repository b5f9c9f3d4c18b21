// A frame of 500 animated objects with 30-joint skeletons, each playing two clips blended on two
// layers: the engine's controller step (cursor, pose blending into the skinning data, skin matrices)
// against the same curves sampled, blended and turned into skin matrices in a plain loop, in the
// same run. The figure that matters is the ratio of the two times.
#include "EngineCore/HighLevel/Animation/AnimBank.h"
#include "EngineCore/HighLevel/Animation/AnimClip.h"
#include "EngineCore/HighLevel/Animation/AnimController.h"
#include "EngineCore/HighLevel/HighLevelServices.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Object/ObjectShapeAttributes.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Foundation/Crc32.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "EngineCore/LowLevel/Graphics/GFXSkinningData.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
using namespace Quorin;
using namespace Quorin::EngineCore;

constexpr int kObjects = 500;
constexpr uint32 kJoints = 30;
constexpr uint32 kClips = 2;
constexpr uint32 kLastFrame = 60;
constexpr uint32 kKeyStep = 4;
constexpr float kFrameTime = 1.0f / 60.0f;
// Playback levels serve as blend weights: the plain loop divides by their sum, 1.5, so clip 0
// counts for 2/3 and clip 1 for 1/3.
constexpr float kLevels[kClips] = {1.0f, 0.5f};

// Joints and clip channels are tied together by this name alone, so the skeleton and the clips
// must both be built from it.
std::string JointName(uint32 j) { return "joint" + std::to_string(j); }

// The same skeleton, clips and objects for both runs.
class AnimatedCrowd
{
public:
    // Builds from the bottom up: the skeleton, the mesh that points to it, the bank of clips, then
    // the objects that use mesh and bank. `resource` is reused by each `Create`, so its pointer is
    // cast and kept before the next call overwrites it.
    AnimatedCrowd()
    {
        Log::SetEnabled(false);
        Kernel* kernel = Kernel::GetInstance();
        HighLevelServices::Install();
        kernel->Init(1);
        Resource* resource = nullptr;
        GFXSkeleton::Create(resource);
        pSkeleton = static_cast<GFXSkeleton*>(resource);
        // A tree: joint j hangs from joint (j - 1) / 2.
        for (uint32 j = 0; j < kJoints; ++j)
            pSkeleton->AddJoint(String(JointName(j).c_str()), j ? String(JointName((j - 1) / 2).c_str()) : String(), Vector3(0.0f, 1.0f, 0.1f * float(j)),
                                Quaternion(), Quaternion());
        // Comes after the last joint, because a joint's bind pose depends on its whole chain of
        // parents.
        pSkeleton->ComputeBindPose();
        GFXMesh::Create(resource);
        pMesh = static_cast<GFXMesh*>(resource);
        pMesh->SetSkeleton(pSkeleton);
        AnimBank::Create(resource);
        pBank = static_cast<AnimBank*>(resource);
        for (uint32 c = 0; c < kClips; ++c)
        {
            AnimClip::Create(resource);
            AnimClip* clip = static_cast<AnimClip*>(resource);
            for (uint32 j = 0; j < kJoints; ++j)
            {
                const std::string name = JointName(j);
                // The channel id is the checksum of the joint's name. `MakePlainObjects` asks for
                // channels by the skeleton's own joint keys and uses the result without a null
                // test, so the two values have to match.
                const uint32 id = Crc32::Compute(uint32(name.size()), name.c_str(), 0);
                clip->AddChannel(id, String(name.c_str()));
                AnimChannel* channel = clip->GetChannel(id);
                channel->AddTrack(AnimChannel::kTrackTranslation);
                channel->AddTrack(AnimChannel::kTrackRotation);
                AnimTrack* translation = channel->GetTrack(AnimChannel::kTrackTranslation);
                AnimTrack* rotation = channel->GetTrack(AnimChannel::kTrackRotation);
                translation->SetType(AnimCurve::kTypeVector3);
                rotation->SetType(AnimCurve::kTypeQuaternion);
                // Keys fall on frames 0, 4, ... 60, which is 16 a track. The end is included so
                // that a cursor anywhere from 0 up to 60 has keys on both sides.
                for (uint32 frame = 0; frame <= kLastFrame; frame += kKeyStep)
                {
                    // Shifts the wave by 7 frames a joint and 13 a clip, so that joints and clips
                    // hold different poses. Joint 2 of clip 1 at frame 4 gets (4 + 14 + 13) * 0.1
                    // = 3.1.
                    const float phase = float(frame + 7 * j + 13 * c) * 0.1f;
                    translation->AddKey(frame, Vector3(std::sin(phase) * 0.1f, 1.0f, 0.1f * float(j)));
                    Quaternion turn;
                    turn.SetEuler(std::sin(phase) * 0.5f, std::cos(phase) * 0.3f, 0.2f);
                    rotation->AddKey(frame, turn);
                }
            }
            clip->ComputeKeyFrameRange();
            pBank->SetClip(c, clip);
            // Drops the creator's reference. The bank hands this clip out again later, so it must
            // be set there before this line.
            clip->Release();
        }
        for (int i = 0; i < kObjects; ++i)
        {
            Object* object = kernel->GetObjectFactory()->CreateObject(Object::kTypeShape, 0);
            object->GetShapeAttributes()->SetMesh(pMesh);
            object->CreateAnimController();
            AnimController* controller = object->GetAnimController();
            controller->SetAnimBank(pBank);
            // Nothing in this benchmark draws the objects, so the pose has to be asked for
            // explicitly; otherwise the engine's side of the comparison could leave out the work
            // being measured.
            controller->SetFlags(AnimController::kFlagPoseWhenNotDrawn, true);
            for (uint32 c = 0; c < kClips; ++c)
            {
                controller->SetCurrentClip(c, c);
                controller->SetPlaybackLevel(c, kLevels[c], 0.0f);
                // Spreads the objects over the clip: object 61 starts at frame 1.
                // `MakePlainObjects` uses the same formula, and the two must stay alike for both
                // runs to begin from the same poses.
                controller->SetPlaybackCursor(c, float(i % int(kLastFrame)));
            }
            aObjects.push_back(object);
        }
    }
    // Releases the users before what they use: objects first, then bank, mesh and skeleton. The
    // kernel, whose factory made the objects, shuts down last.
    ~AnimatedCrowd()
    {
        for (Object* object : aObjects)
            object->Release();
        pBank->Release();
        pMesh->Release();
        pSkeleton->Release();
        Kernel::GetInstance()->Shutdown();
    }

    GFXSkeleton* pSkeleton = nullptr;
    GFXMesh* pMesh = nullptr;
    AnimBank* pBank = nullptr;
    // One reference for each object, given back in the destructor.
    std::vector<Object*> aObjects;
};

// Built on the first call and shared by both benchmarks. Both ask for it before their timed loop,
// so the setup stays out of the figures.
AnimatedCrowd& Crowd()
{
    static AnimatedCrowd crowd;
    return crowd;
}

void BM_AnimatedObjects(benchmark::State& state)
{
    AnimatedCrowd& crowd = Crowd();
    for (auto _ : state)
    {
        // The controllers carry on from wherever earlier iterations left them; the crowd is not
        // rewound between runs.
        for (Object* object : crowd.aObjects)
            object->GetAnimController()->Update(kFrameTime, nullptr, false);
        // Makes the compiler treat the results as read, so it cannot drop the writes.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
}

// The same work with nothing between the loop and the curves: tracks found once, joints in an array.
struct PlainJoint
{
    // Index of the parent in `aJoints`; a value of `kJoints` or more means the joint has no
    // parent.
    uint8 iParent;
    // Borrowed from the clips in the crowd's bank, so they are valid only while the crowd lives.
    const AnimTrack* apTranslations[kClips];
    const AnimTrack* apRotations[kClips];
    // Translation and rotation hold the local pose after the blending pass, and the pose relative
    // to the whole object after the second pass. The next frame's blend overwrites both.
    Vector3 oTranslation;
    Quaternion oRotation;
    Matrix44 oSkin;
};

struct PlainObject
{
    float afCursors[kClips];
    std::vector<PlainJoint> aJoints;
};

// Joint indices follow the keys, not the tree: an order that puts every parent before its children.
std::vector<uint32> ParentsFirst(const GFXSkeleton& skeleton)
{
    std::vector<uint32> order;
    std::vector<bool> placed(kJoints, false);
    // Sweeps the joints until all are placed, taking a joint once its parent is in the list. A
    // child met too early waits for a later sweep. The joints must form a tree: with a cycle of
    // parents the loop would not end.
    while (order.size() < kJoints)
        for (uint32 j = 0; j < kJoints; ++j)
        {
            const uint8 parent = skeleton.GetJointIndex(skeleton.GetJoints().GetAt(j).iParentKey);
            if (!placed[j] && (parent >= kJoints || placed[parent]))
            {
                placed[j] = true;
                order.push_back(j);
            }
        }
    return order;
}

// Does all lookups by key ahead of time, so that the timed loop follows pointers and indices only.
// `aJoints` keeps the skeleton's index order, which lets the same `j` address a joint and its
// bone.
std::vector<PlainObject> MakePlainObjects(const AnimatedCrowd& crowd)
{
    std::vector<PlainObject> objects(kObjects);
    const GFXSkeleton::JointTable& joints = crowd.pSkeleton->GetJoints();
    for (int i = 0; i < kObjects; ++i)
    {
        PlainObject& object = objects[size_t(i)];
        for (uint32 c = 0; c < kClips; ++c)
            object.afCursors[c] = float(i % int(kLastFrame));
        object.aJoints.resize(kJoints);
        for (uint32 j = 0; j < kJoints; ++j)
        {
            PlainJoint& joint = object.aJoints[j];
            joint.iParent = crowd.pSkeleton->GetJointIndex(joints.GetAt(j).iParentKey);
            for (uint32 c = 0; c < kClips; ++c)
            {
                const AnimChannel* channel = crowd.pBank->GetClip(c)->GetChannel(joints.GetKeyAt(j));
                joint.apTranslations[c] = channel->GetTranslationTrack();
                joint.apRotations[c] = channel->GetRotationTrack();
            }
        }
    }
    return objects;
}

void BM_AnimatedObjects_Plain(benchmark::State& state)
{
    AnimatedCrowd& crowd = Crowd();
    // Made anew on each call, so every run of this benchmark starts from the staggered cursors.
    std::vector<PlainObject> objects = MakePlainObjects(crowd);
    const std::vector<uint32> order = ParentsFirst(*crowd.pSkeleton);
    const GFXSkeleton::JointTable& bones = crowd.pSkeleton->GetJoints();
    const float total = kLevels[0] + kLevels[1];
    for (auto _ : state)
    {
        for (PlainObject& object : objects)
        {
            // Sample and blend every joint's local pose.
            for (PlainJoint& joint : object.aJoints)
            {
                Vector3 t[kClips];
                Quaternion r[kClips];
                for (uint32 c = 0; c < kClips; ++c)
                {
                    (void)joint.apTranslations[c]->Evaluate(object.afCursors[c], t[c]);
                    (void)joint.apRotations[c]->Evaluate(object.afCursors[c], r[c]);
                }
                // Weighted mean of exactly two clips: (t0 * 1 + t1 * 0.5) / 1.5. Another value of
                // `kClips` would need this line and the next one rewritten.
                joint.oTranslation = (t[0] * kLevels[0] + t[1] * kLevels[1]) * (1.0f / total);
                // Goes 0.5 / 1.5, a third of the way, from clip 0's rotation to clip 1's, which
                // matches the weights of the translation.
                joint.oRotation = Slerp(r[0], r[1], kLevels[1] / total);
            }
            // Globals and skin matrices in one pass, parents first.
            for (const uint32 j : order)
            {
                PlainJoint& joint = object.aJoints[j];
                const GFXSkeleton::Joint& bone = bones.GetAt(j);
                // Products apply the left rotation first: the blended one, then the bone's
                // orientation, then the parent's.
                joint.oRotation = joint.oRotation * bone.oOrientation;
                if (joint.iParent < kJoints)
                {
                    // `order` has already brought the parent to its final pose in this pass.
                    // Parents taken later would still hold a local pose and misplace the whole
                    // branch below.
                    const PlainJoint& parent = object.aJoints[joint.iParent];
                    joint.oRotation = joint.oRotation * parent.oRotation;
                    joint.oTranslation = parent.oTranslation + joint.oTranslation * parent.oRotation;
                }
                // The conjugate undoes the bind rotation before the current one is applied, so a
                // joint standing in its bind rotation turns nothing.
                joint.oSkin.CreateTranslationRotation(joint.oTranslation, bone.oBindRotation.GetConjugate() * joint.oRotation);
                // Replaces the translation row with the joint's position less the turned bind
                // position. A vertex at the joint's bind position thus lands on the joint's
                // present position.
                joint.oSkin.SetRow(3, joint.oTranslation - joint.oSkin.TransformVector(bone.oBindTranslation));
            }
            for (float& cursor : object.afCursors)
            {
                // One frame forward an iteration, at 60 frames a second. From 59 the cursor
                // reaches 60 and wraps to 0; subtracting the length, and not setting zero, keeps
                // any overshoot.
                cursor += 60.0f * kFrameTime;
                if (cursor >= float(kLastFrame))
                    cursor -= float(kLastFrame);
            }
        }
        benchmark::ClobberMemory();
    }
    // Counts objects, as the engine's run does, so the two rates compare directly.
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
}

BENCHMARK(BM_AnimatedObjects);
BENCHMARK(BM_AnimatedObjects_Plain);
}
