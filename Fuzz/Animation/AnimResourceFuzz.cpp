// Loads arbitrary bytes as an animation clip and as an animation bank through the resource factory
// (the bank's clips are the same bytes again), evaluates every track, including baked ones on odd
// sizes, and writes each channel back and reads it again.

#include "EngineCore/LowLevel/Core/ResourceKind.h"
#include "EngineCore/HighLevel/Animation/AnimBank.h"
#include "EngineCore/HighLevel/Animation/AnimClip.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/Quaternion.h"
#include "EngineCore/LowLevel/Foundation/Vector3.h"
#include "Fuzz/Core/ServedResources.h"

#include <cmath>
#include <cstdlib>

namespace
{
using namespace Quorin;
using namespace Quorin::EngineCore;

// Made once at start-up and shared by later inputs, so a resource left behind by one input would
// still be there for the next.
ResourceFactory* gFactory = nullptr;
Fuzzing::ServedBytes gSource{nullptr, 0};

// A channel without a baked track hands in null here, which is skipped.
void Evaluate(const AnimTrack* track)
{
    if (!track)
        return;
    const uint32 count = track->GetKeyCount();
    const float last = count ? float(track->GetKeyFrame(count - 1)) : 0.0f;
    // With a last key at frame 10 the samples are -1, 0, 0.5, 5, 10, 11, 1e9 and NaN: before the
    // start, between keys, on and past the end, far out of range, and a value for which every
    // ordered comparison is false. A track without keys takes 0 as its last frame.
    const float frames[] = {-1.0f, 0.0f, 0.5f, last * 0.5f, last, last + 1.0f, 1e9f, std::nanf("")};
    for (float frame : frames)
    {
        // Both overloads run on each track whatever its kind, so a rotation track is also asked
        // for a vector and the reverse.
        Vector3 vector;
        Quaternion rotation;
        // Reached for what they read: the answers do not matter here.
        (void)track->Evaluate(frame, vector);
        (void)track->Evaluate(frame, rotation);
    }
}

void Exercise(const AnimClip& clip)
{
    for (const AnimChannel& channel : clip.GetChannels().GetValues())
    {
        for (const AnimTrack& track : channel.GetTracks().GetValues())
            Evaluate(&track);
        Evaluate(channel.GetBakedTranslationTrack());
        Evaluate(channel.GetBakedRotationTrack());
        Evaluate(channel.GetBakedScaleTrack());

        File written;
        written.OpenInMemory(true);
        channel.Save(written, true);
        File read;
        read.OpenInMemory(true);
        read.AddData(written.GetDataSize(), written.GetData());
        AnimChannel again;
        again.Load(read, AnimClip::kVersion);
        // Only the number of tracks is compared; the keys inside them are not.
        if (again.GetTracks().GetCount() != channel.GetTracks().GetCount())
            std::abort();
    }
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    gFactory = Fuzzing::ServeResources({{AnimClip::kResourceType, &AnimClip::Create}, {AnimBank::kResourceType, &AnimBank::Create}}, gSource);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8* data, size_t size)
{
    // The upper bound keeps the cast to uint32 below from cutting the size.
    if (size == 0 || size > 0xFFFFFFFFu)
        return 0;
    // Set before the first GetResource, because both loads below take their bytes from here.
    gSource = {data, uint32(size)};
    // The flag is global and would carry over from the previous input, so it is set each time and
    // before the clip loads: 101 bytes turn it on, 100 turn it off.
    AnimClip::SetGlobalFlag(size & 1);
    if (Resource* clip = gFactory->GetResource(AnimClip::kResourceType, "Fuzz", String(), true))
    {
        Exercise(*static_cast<AnimClip*>(clip));
        clip->Release();
    }
    if (Resource* bank = gFactory->GetResource(AnimBank::kResourceType, "Fuzz", String(), true))
    {
        Array<ResourceRef> references;
        // The collected list is not looked at; the call is made for the walk through the bank.
        static_cast<AnimBank*>(bank)->CollectReferencedResources(ResourceKind::kAny, references, false);
        for (const AnimClip* clip : static_cast<AnimBank*>(bank)->GetClips().GetValues())
            Exercise(*clip);
        // Released only after the loop, which uses clips obtained from the bank.
        bank->Release();
    }
    // Nothing outlives its input.
    if (gFactory->GetPersistentResourceCount() != 0)
        std::abort();
    return 0;
}
