/*
 * Exercises loading, saving and baking of animation clips, which hold channels keyed by ID, each
 * with tracks of keyed values. Tests build a description, write it as a file of a chosen version,
 * load it through the factory and then evaluate tracks or inspect the tables. One head clip serves
 * as the common sample: MakeHeadClip builds it and ExpectHeadClip states what must come back, with
 * a looser rotation tolerance once keys have passed through 16-bit form. Other tests patch bytes
 * or add conflicting tracks and channels to see how much of a clip survives. Baking hangs on a
 * global flag that is read during loading.
 */
#include "EngineCore/HighLevel/Animation/AnimClip.h"

#include "EngineCore/LowLevel/Foundation/Crc32.h"
#include "Tests/Support/AnimationTestSupport.h"
#include "Tests/Support/LogRecorder.h"

#include <gtest/gtest.h>

#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Testing::kHalfSqrt2;
using Testing::LogRecorder;
using Testing::NearlyEqual;
using Tools::AnimClipDescription;

// Channels are looked up by this checksum of their name, with a starting value of 0. Lookups
// therefore work even where a file stores no names.
uint32 IDOf(const char* name) { return Crc32::Compute(String(name).GetCharCount(), name, 0); }

// A head that moves, turns a quarter about z and holds its scale: the clip most tests read.
AnimClipDescription MakeHeadClip(uint8 version, uint8 keyFlags = 0)
{
    AnimClipDescription clip;
    clip.iVersion = version;
    AnimClipDescription::Channel& head = clip.AddChannel("Head");
    AnimClipDescription::Track& translation = clip.AddTrack(head, AnimChannel::kTrackTranslation, AnimCurve::kTypeVector3, keyFlags);
    clip.AddKey(translation, 0, 0, 0, 0);
    clip.AddKey(translation, 10, 10, 20, 30);
    // Any nonzero keyFlags gives rotation its own pair of flags, byte frames and 16-bit values,
    // whatever was asked for the other tracks. Zero leaves all three tracks at full width.
    AnimClipDescription::Track& rotation =
        clip.AddTrack(head, AnimChannel::kTrackRotation, AnimCurve::kTypeQuaternion, keyFlags ? AnimCurve::kKeyFlagFrame8 | AnimCurve::kKeyFlagRotation16 : 0);
    clip.AddKey(rotation, 0, 0, 0, 0, 1);
    // A quarter turn about z has half-angle 45 degrees, so z and w are both sin 45 = cos 45, half
    // the square root of 2.
    clip.AddKey(rotation, 10, 0, 0, kHalfSqrt2, kHalfSqrt2);
    AnimClipDescription::Track& scale = clip.AddTrack(head, AnimChannel::kTrackScale, AnimCurve::kTypeVector3, keyFlags);
    // A lone key makes the scale track constant, and at frame 5 it lies inside the 0 to 10 range
    // of the others, so it leaves the clip's range alone.
    clip.AddKey(scale, 5, 1, 1, 1);
    return clip;
}

// What any load of the head clip must give, whatever the version.
void ExpectHeadClip(const AnimClip* clip, const char* name, float rotationTolerance = 1e-6f)
{
    // A failed ASSERT leaves only this function, not the calling test. Callers therefore carry on
    // and must check for null themselves before releasing the clip.
    ASSERT_NE(clip, nullptr);
    ASSERT_EQ(clip->GetChannels().GetCount(), 1u);
    const AnimChannel* head = clip->GetChannel(IDOf("Head"));
    ASSERT_NE(head, nullptr);
    EXPECT_STREQ(head->GetName().GetBuffer(), name);
    // Each track sets the bit of its kind: translation 1, rotation 2 and scale 3 give 2 + 4 + 8 =
    // 0xE.
    EXPECT_EQ(head->GetTrackFlags(), 0xE);
    ASSERT_NE(head->GetTranslationTrack(), nullptr);
    ASSERT_NE(head->GetRotationTrack(), nullptr);
    ASSERT_NE(head->GetScaleTrack(), nullptr);
    EXPECT_EQ(head->GetTranslationTrack(), head->GetTrack(AnimChannel::kTrackTranslation));
    EXPECT_EQ(head->GetRotationTrack(), head->GetTrack(AnimChannel::kTrackRotation));
    EXPECT_EQ(head->GetScaleTrack(), head->GetTrack(AnimChannel::kTrackScale));

    Vector3 position;
    // Frame 2.5 is a quarter of the way from 0 to 10, so (10, 20, 30) yields (2.5, 5, 7.5).
    ASSERT_TRUE(head->GetTranslationTrack()->Evaluate(2.5f, position));
    EXPECT_TRUE(NearlyEqual(position, Vector3(2.5f, 5, 7.5f)));
    Quaternion rotation;
    // Halfway through the quarter turn is 45 degrees, whose quaternion holds sin 22.5 = 0.38268
    // and cos 22.5 = 0.92388.
    ASSERT_TRUE(head->GetRotationTrack()->Evaluate(5.0f, rotation));
    EXPECT_TRUE(NearlyEqual(rotation, Quaternion(0, 0, 0.38268343f, 0.92387953f), rotationTolerance));
    Vector3 scale;
    // Frame 100 lies far past the only key; evaluation still succeeds and holds that key's value.
    ASSERT_TRUE(head->GetScaleTrack()->Evaluate(100.0f, scale));
    EXPECT_EQ(scale, Vector3(1, 1, 1));
    EXPECT_TRUE(head->GetScaleTrack()->IsConstant());
    EXPECT_EQ(clip->GetFirstKeyFrame(), 0u);
    EXPECT_EQ(clip->GetLastKeyFrame(), 10u);
}

// The (ID, name) pairs of a clip file in file order.
std::vector<std::pair<uint32, std::string>> ReadChannelOrder(const std::string& path, uint8& version)
{
    std::vector<std::pair<uint32, std::string>> channels;
    File file;
    const uint32 count = Testing::ReadHead(file, path, version);
    for (uint32 i = 0; i < count; ++i)
    {
        uint32 id = 0;
        String name;
        file >> id >> name;
        channels.emplace_back(id, name.GetBuffer());
        // Opening and closing the section without reading in between skips the channel's tracks
        // and lands on the next channel's ID.
        file.BeginReadSection();
        file.EndReadSection();
    }
    return channels;
}

// Adds nothing to the shared fixture; it only gives these tests a suite name of their own.
class AnimClipTest : public Testing::AnimationResourceTest
{
};

TEST_F(AnimClipTest, CreateMakesAnEmptySaveableClipInAnimationMemory)
{
    const uint32 blocks = Memory::GetTagAllocationCount(kMemoryTagAnimations);
    Resource* resource = nullptr;
    ASSERT_TRUE(AnimClip::Create(resource));
    AnimClip* clip = static_cast<AnimClip*>(resource);
    EXPECT_EQ(clip->GetType(), 9u);
    EXPECT_EQ(clip->GetReferenceCount(), 1u);
    EXPECT_EQ(clip->GetStateFlags(), uint32(Resource::kStateSaveable));
    EXPECT_EQ(clip->GetChannels().GetCount(), 0u);
    EXPECT_EQ(clip->GetFirstKeyFrame(), 0u);
    EXPECT_EQ(clip->GetLastKeyFrame(), 0u);
    EXPECT_EQ(Memory::GetTagAllocationCount(kMemoryTagAnimations), blocks + 1);
    // An ID can be added once. The second call fails and must leave the first channel in place, so
    // the name stays "Arm".
    EXPECT_TRUE(clip->AddChannel(30, "Arm"));
    EXPECT_FALSE(clip->AddChannel(30, "Leg"));
    EXPECT_STREQ(clip->GetChannel(30)->GetName().GetBuffer(), "Arm");
    EXPECT_EQ(clip->GetChannel(31), nullptr);
    clip->Release();
    // Back to the starting count, so releasing the clip also gives up whatever its added channel
    // took under this tag.
    EXPECT_EQ(Memory::GetTagAllocationCount(kMemoryTagAnimations), blocks);
}

TEST_F(AnimClipTest, EveryVersionLoads)
{
    // Version 2 is the odd one out: its channel comes back with an empty name, yet is still found
    // by ID. Narrowed keys are tried with version 6 alone, and their 16-bit rotations need the
    // wider tolerance.
    const struct
    {
        uint8 iVersion;
        uint8 iKeyFlags;
        const char* pName;
        float fRotationTolerance;
    } cases[] = {
        {0, 0, "Head", 1e-6f}, {1, 0, "Head", 1e-6f}, {2, 0, "", 1e-6f},  {3, 0, "Head", 1e-6f},
        {4, 0, "Head", 1e-6f}, {5, 0, "Head", 1e-6f}, {6, 0, "Head", 1e-6f}, {6, AnimCurve::kKeyFlagFrame16, "Head", 2e-4f},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(testing::Message() << "version " << int(test.iVersion) << " key flags " << int(test.iKeyFlags));
        const std::string name = "Head" + std::to_string(test.iVersion) + "_" + std::to_string(test.iKeyFlags);
        WriteClip(name, MakeHeadClip(test.iVersion, test.iKeyFlags));
        AnimClip* clip = GetClip(name.c_str());
        ExpectHeadClip(clip, test.pName, test.fRotationTolerance);
        // ExpectHeadClip may have returned early on a null clip, and the loop should still go on
        // to the next version.
        if (clip)
            clip->Release();
    }
}

TEST_F(AnimClipTest, AVersionOneClipIsSavedAsVersionSixWithItsIDAndName)
{
    WriteClip("Old", MakeHeadClip(1));
    AnimClip* clip = GetClip("Old");
    ASSERT_NE(clip, nullptr);
    ASSERT_TRUE(clip->Save(String()));
    // Reading the file directly shows what was written, independent of the loader that the Reload
    // below relies on.
    uint8 version = 0;
    const auto channels = ReadChannelOrder(ClipPath("Old"), version);
    EXPECT_EQ(version, 6);
    ASSERT_EQ(channels.size(), 1u);
    EXPECT_EQ(channels[0].first, IDOf("Head"));
    EXPECT_EQ(channels[0].second, "Head");
    // Read back, rotations come from their 16-bit form.
    ASSERT_TRUE(clip->Reload());
    ExpectHeadClip(clip, "Head", 2e-4f);
    clip->Release();
}

TEST_F(AnimClipTest, AVersionTwoClipHasNoNamesAndSavesEmptyOnes)
{
    AnimClipDescription description;
    description.iVersion = 2;
    // The IDs are deliberately out of order, to show that the table sorts them.
    for (uint32 id : {30u, 10u, 20u})
    {
        AnimClipDescription::Channel& channel = description.AddChannel("ignored");
        // Replaces the ID that came with the name, since this version identifies channels by ID
        // alone.
        channel.iID = id;
        description.AddKey(description.AddTrack(channel, AnimChannel::kTrackTranslation, AnimCurve::kTypeVector3), id, 1, 2, 3);
    }
    WriteClip("Unnamed", description);
    AnimClip* clip = GetClip("Unnamed");
    ASSERT_NE(clip, nullptr);
    const AnimClip::ChannelTable& channels = clip->GetChannels();
    ASSERT_EQ(channels.GetCount(), 3u);
    for (uint32 i = 0; i < 3; ++i)
    {
        // Sorted by ID the channels are 10, 20, 30, which is 10 * (i + 1). The save below walks
        // the same order, so the file is sorted as well.
        EXPECT_EQ(channels.GetKeyAt(i), 10 * (i + 1));
        EXPECT_TRUE(channels.GetAt(i).GetName().IsEmpty());
    }
    ASSERT_TRUE(clip->Save(String()));
    uint8 version = 0;
    const std::vector<std::pair<uint32, std::string>> expected = {{10, ""}, {20, ""}, {30, ""}};
    EXPECT_EQ(ReadChannelOrder(ClipPath("Unnamed"), version), expected);
    EXPECT_EQ(version, 6);
    clip->Release();
}

TEST_F(AnimClipTest, TheKeyFrameRangeSpansEveryKeyedTrack)
{
    // The range runs from the smallest first frame to the largest last frame over all tracks: {7,
    // 9} and {30, 31} give 7 to 31, gap included. Without any counted key both ends are 0.
    const struct
    {
        const char* pName;
        std::vector<std::pair<uint32, uint32>> aTrackRanges;
        uint32 iFirst;
        uint32 iLast;
    } cases[] = {
        {"two tracks", {{5, 40}, {0, 25}}, 0, 40},
        {"one key", {{12, 12}}, 12, 12},
        {"late start", {{7, 9}, {30, 31}}, 7, 31},
        {"no keys", {}, 0, 0},
    };
    for (const auto& test : cases)
    {
        AnimClipDescription description;
        AnimClipDescription::Channel& channel = description.AddChannel("Body");
        // A keyless track and one of an unknown type count for nothing.
        description.AddTrack(channel, 4, AnimCurve::kTypeVector3);
        // Were this track of unknown type 9 counted, its key at 1000 would become the last frame
        // in every case.
        description.AddKey(description.AddTrack(channel, 5, 9), 1000, 1);
        uint32 kind = AnimChannel::kTrackTranslation;
        for (const auto& [first, last] : test.aTrackRanges)
        {
            // Each range gets its own channel and its own kind, beginning with translation. The
            // name uses kind before the next line increments it.
            AnimClipDescription::Channel& other = description.AddChannel(("Part" + std::to_string(kind)).c_str());
            AnimClipDescription::Track& track = description.AddTrack(other, kind++, AnimCurve::kTypeVector3);
            description.AddKey(track, first, 0);
            // Equal ends stand for a single key; a second one on the same frame would no longer be
            // the one-key case.
            if (last != first)
                description.AddKey(track, last, 1);
        }
        WriteClip(test.pName, description);
        AnimClip* clip = GetClip(test.pName);
        ASSERT_NE(clip, nullptr) << test.pName;
        EXPECT_EQ(clip->GetFirstKeyFrame(), test.iFirst) << test.pName;
        EXPECT_EQ(clip->GetLastKeyFrame(), test.iLast) << test.pName;
        clip->Release();
    }
}

TEST_F(AnimClipTest, ClipsBeforeVersionFiveAreOptimizedOnLoad)
{
    for (uint8 version : {0, 3, 4, 5, 6})
    {
        AnimClipDescription description;
        description.iVersion = version;
        AnimClipDescription::Track& track = description.AddTrack(description.AddChannel("Root"), AnimChannel::kTrackTranslation, AnimCurve::kTypeVector3);
        // Frames 0, 1 and 2 hold the same value, so the key at 1 can go without changing the
        // curve. The one at 2 has to stay, or the move to frame 3 would start too early.
        for (uint32 frame : {0u, 1u, 2u})
            description.AddKey(track, frame, 1, 1, 1);
        description.AddKey(track, 3, 2, 2, 2);
        const std::string name = "Runs" + std::to_string(version);
        WriteClip(name, description);
        AnimClip* clip = GetClip(name.c_str());
        ASSERT_NE(clip, nullptr);
        const AnimTrack* loaded = clip->GetChannel(IDOf("Root"))->GetTranslationTrack();
        // Below version 5 the load drops the redundant key and leaves 3. Versions 5 and 6 are
        // taken as stored, with all 4.
        EXPECT_EQ(loaded->GetKeyCount(), version < 5 ? 3u : 4u) << int(version);
        clip->Release();
    }
}

TEST_F(AnimClipTest, TheBakeOptionMakesDenseCopiesOfTheMovingTracks)
{
    AnimClipDescription description = MakeHeadClip(6);
    AnimClipDescription::Channel& tail = description.AddChannel("Tail");
    AnimClipDescription::Track& sway = description.AddTrack(tail, AnimChannel::kTrackTranslation, AnimCurve::kTypeVector3);
    // The first key is at frame 3, not 0, so the baked copy has to remember where it starts.
    description.AddKey(sway, 3, 0, 0, 0);
    description.AddKey(sway, 6, 3, 0, 0);
    description.AddKey(sway, 12, 3, 6, 0);
    // Not a kind the controller reads.
    AnimClipDescription::Track& other = description.AddTrack(tail, 7, AnimCurve::kTypeVector3);
    description.AddKey(other, 0, 0, 0, 0);
    description.AddKey(other, 4, 4, 4, 4);
    WriteClip("Baked", description);

    AnimClip* plain = GetClip("Baked");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetChannel(IDOf("Head"))->GetBakedFlags(), 0);
    EXPECT_EQ(plain->GetChannel(IDOf("Head"))->GetBakedTranslationTrack(), nullptr);

    // The flag acts during loading, so the clip already in memory stays unbaked until it is
    // reloaded.
    AnimClip::SetGlobalFlag(true);
    ASSERT_TRUE(plain->Reload());
    const AnimChannel* head = plain->GetChannel(IDOf("Head"));
    const AnimChannel* tailChannel = plain->GetChannel(IDOf("Tail"));
    // The scale track is constant: it is read as it is.
    EXPECT_EQ(head->GetBakedFlags(), 0x6);
    EXPECT_EQ(head->GetBakedScaleTrack(), nullptr);
    // Only bit 1, the sway translation. The track of kind 7 moves too but gets no baked copy.
    EXPECT_EQ(tailChannel->GetBakedFlags(), 0x2);

    const AnimTrack* baked = tailChannel->GetBakedTranslationTrack();
    ASSERT_NE(baked, nullptr);
    EXPECT_TRUE(baked->IsDense());
    EXPECT_EQ(baked->GetFirstFrame(), 3u);
    EXPECT_EQ(baked->GetLastFrame(), 12u);
    // One key for each whole frame from 3 to 12, both ends included: 12 - 3 + 1 = 10.
    EXPECT_EQ(baked->GetKeyCount(), 10u);
    // A baked track steps by whole frames instead of blending, so it is compared with the source
    // at the frame rounded down: at 4.5 both give the value of frame 4, x = 1. The loop starts
    // before 3 and runs past 12 to cover the held ends as well.
    for (float frame = 0.0f; frame < 15.0f; frame += 0.5f)
    {
        Vector3 fromBaked, fromSource;
        ASSERT_TRUE(baked->Evaluate(frame, fromBaked));
        ASSERT_TRUE(tailChannel->GetTranslationTrack()->Evaluate(std::floor(frame), fromSource));
        EXPECT_TRUE(NearlyEqual(fromBaked, fromSource)) << frame;
    }
    const AnimTrack* bakedRotation = head->GetBakedRotationTrack();
    ASSERT_NE(bakedRotation, nullptr);
    EXPECT_EQ(bakedRotation->GetType(), AnimCurve::kTypeQuaternion);
    for (uint32 frame = 0; frame <= 10; ++frame)
    {
        Quaternion fromBaked, fromSource;
        ASSERT_TRUE(bakedRotation->Evaluate(float(frame), fromBaked));
        ASSERT_TRUE(head->GetRotationTrack()->Evaluate(float(frame), fromSource));
        EXPECT_TRUE(NearlyEqual(fromBaked, fromSource, 1e-6f)) << frame;
    }

    // Baked tracks stay out of the saved file.
    const uint32 size = plain->GetObjectSize();
    ASSERT_TRUE(plain->Save(String()));
    // With the flag off, the reload shows what the file holds by itself. The size equals the one
    // measured while baked tracks were present, so GetObjectSize does not count them, nor does it
    // shrink with the narrowed keys in the file.
    AnimClip::SetGlobalFlag(false);
    ASSERT_TRUE(plain->Reload());
    EXPECT_EQ(plain->GetObjectSize(), size);
    EXPECT_EQ(plain->GetChannel(IDOf("Tail"))->GetBakedFlags(), 0);
    plain->Release();
}

TEST_F(AnimClipTest, TracksOverTooManyFramesStaySearched)
{
    AnimClipDescription description;
    AnimClipDescription::Track& track = description.AddTrack(description.AddChannel("Slow"), AnimChannel::kTrackTranslation, AnimCurve::kTypeVector3);
    description.AddKey(track, 0, 0, 0, 0);
    // Two keys, but a dense copy would need 100001. Such a track is left as it is, with no baked
    // bit and one log line naming the span.
    description.AddKey(track, 100000, 1, 1, 1);
    WriteClip("Slow", description);
    AnimClip::SetGlobalFlag(true);
    LogRecorder log;
    AnimClip* clip = GetClip("Slow");
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->GetChannel(IDOf("Slow"))->GetBakedFlags(), 0);
    EXPECT_EQ(clip->GetChannel(IDOf("Slow"))->GetBakedTranslationTrack(), nullptr);
    EXPECT_EQ(log.CountBeginningWith("Animation channel 'Slow': track of kind 1 spans frames 0 to 100000 and is not baked"), 1u);
    clip->Release();
}

TEST_F(AnimClipTest, ADuplicateChannelStopsTheLoadAndKeepsWhatWasRead)
{
    AnimClipDescription description = MakeHeadClip(6);
    AnimClipDescription::Channel& arm = description.AddChannel("Arm");
    description.AddKey(description.AddTrack(arm, AnimChannel::kTrackTranslation, AnimCurve::kTypeVector3), 50, 1, 1, 1);
    description.AddChannel("Head");
    description.AddChannel("Leg");
    WriteClip("Twice", description);
    LogRecorder log;
    // Created unloaded so that Load can be called by hand: its false result is visible and the
    // partly filled clip stays around to be examined.
    Resource* resource = oFactory.CreateResource(AnimClip::kResourceType, "Twice", String(), false);
    ASSERT_NE(resource, nullptr);
    AnimClip* clip = static_cast<AnimClip*>(resource);
    EXPECT_FALSE(clip->Load());
    // Head and Arm were read before the second Head stopped the load. Leg comes after it in the
    // file and is not reached.
    EXPECT_EQ(clip->GetChannels().GetCount(), 2u);
    EXPECT_NE(clip->GetChannel(IDOf("Arm")), nullptr);
    EXPECT_EQ(clip->GetChannel(IDOf("Leg")), nullptr);
    EXPECT_EQ(log.CountBeginningWith("Animation clip 'Twice': channel " + std::to_string(IDOf("Head")) + " could not be added"), 1u);
    clip->Release();
}

TEST_F(AnimClipTest, ForgedCountsAreRefusedBeforeAnyAllocation)
{
    // A channel count far beyond the file: the clip stays empty.
    Buffer bytes;
    ASSERT_TRUE(Tools::AnimClipWriter::WriteToBuffer(MakeHeadClip(6), bytes));
    // Overwrites the channel count behind the 8-byte header. At 8 bytes a channel, 2^30 * 8 =
    // 8589934592, which would wrap to 0 in 32 bits, so the check must use a wider product.
    const uint32 forged = 0x40000000;
    bytes.SetDataAt(4, &forged, 8);
    WriteBytes("Resources/AnimClips/Forged.ani", bytes);
    {
        LogRecorder log;
        EXPECT_EQ(GetClip("Forged"), nullptr);
        EXPECT_EQ(log.CountBeginningWith("Animation clip channel table of 8589934592 bytes runs past the end of"), 1u);
    }

    // A track count far beyond its channel: that channel has no tracks, the next one loads.
    AnimClipDescription description;
    description.AddChannel("Broken");
    AnimClipDescription::Channel& whole = description.AddChannel("Whole");
    description.AddKey(description.AddTrack(whole, AnimChannel::kTrackScale, AnimCurve::kTypeVector3), 4, 2, 2, 2);
    ASSERT_TRUE(Tools::AnimClipWriter::WriteToBuffer(description, bytes));
    // Header 8, channel count 4, ID 4, name 4 + 6, section size 4: the track count.
    const uint32 tracks = 0xFFFFFFFF;
    // The message below reports 13 bytes a track: 4294967295 * 13 = 55834574835.
    bytes.SetDataAt(4, &tracks, 30);
    WriteBytes("Resources/AnimClips/Tracks.ani", bytes);
    LogRecorder log;
    AnimClip* clip = GetClip("Tracks");
    ASSERT_NE(clip, nullptr);
    // The damage stays within one channel: its section size is intact, so loading can step to the
    // end of the section and read Whole normally.
    EXPECT_EQ(clip->GetChannel(IDOf("Broken"))->GetTracks().GetCount(), 0u);
    ASSERT_NE(clip->GetChannel(IDOf("Whole")), nullptr);
    EXPECT_NE(clip->GetChannel(IDOf("Whole"))->GetScaleTrack(), nullptr);
    EXPECT_EQ(log.CountBeginningWith("Animation channel track table of 55834574835 bytes runs past the end of"), 1u);
    clip->Release();
}

TEST_F(AnimClipTest, TracksOfKindsTheChannelCannotHoldAreSkipped)
{
    AnimClipDescription description;
    AnimClipDescription::Channel& channel = description.AddChannel("Odd");
    // Kind 16 is one past the last a channel can hold; kind 15, added further down, is the highest
    // accepted.
    description.AddKey(description.AddTrack(channel, 16, AnimCurve::kTypeVector3), 1, 9, 9, 9);
    description.AddKey(description.AddTrack(channel, AnimChannel::kTrackTranslation, AnimCurve::kTypeVector3), 2, 1, 1, 1);
    // A second track of a kind already present is skipped and the first one stays, which the key
    // frame of 2 below confirms.
    description.AddKey(description.AddTrack(channel, AnimChannel::kTrackTranslation, AnimCurve::kTypeVector3), 3, 5, 5, 5);
    description.AddKey(description.AddTrack(channel, 15, AnimCurve::kTypeFloat), 4, 7);
    WriteClip("Odd", description);
    LogRecorder log;
    AnimClip* clip = GetClip("Odd");
    ASSERT_NE(clip, nullptr);
    const AnimChannel* odd = clip->GetChannel(IDOf("Odd"));
    // Bits 15 and 1, the two tracks that were kept. The two skipped ones, kind 16 and the repeated
    // translation, account for the two log lines.
    EXPECT_EQ(odd->GetTrackFlags(), 0x8002);
    EXPECT_EQ(odd->GetTranslationTrack()->GetKeyFrame(0), 2u);
    EXPECT_EQ(odd->GetTrack(15)->GetKeyValue(0)[0], 7.0f);
    EXPECT_EQ(log.CountBeginningWith("Animation channel 'Odd': track of kind"), 2u);
    clip->Release();
}

TEST_F(AnimClipTest, MissingBadAndNewerFiles)
{
    {
        LogRecorder log;
        EXPECT_EQ(GetClip("Nowhere"), nullptr);
    }
    // Everything but the tag is valid, so the tag alone must be enough to refuse the file.
    AnimClipDescription badTag = MakeHeadClip(6);
    badTag.sTag = "RwZ";
    WriteClip("BadTag", badTag);
    EXPECT_EQ(GetClip("BadTag"), nullptr);

    // A newer version draws the header warning and reads as version 6.
    WriteClip("Newer", MakeHeadClip(9));
    LogRecorder log;
    AnimClip* clip = GetClip("Newer");
    ExpectHeadClip(clip, "Head");
    EXPECT_FALSE(log.Lines().empty());
    if (clip)
        clip->Release();
}

TEST_F(AnimClipTest, SavedClipsAreCompactAndCountTheirKeys)
{
    WriteClip("Full", MakeHeadClip(6));
    AnimClip* clip = GetClip("Full");
    ASSERT_NE(clip, nullptr);
    // In memory a key is a 4-byte frame plus its floats: 16 bytes for a vector, 20 for a
    // quaternion. Two translation, two rotation and one scale key make 32 + 40 + 16 = 88.
    const uint32 keyBytes = 2 * 16 + 2 * 20 + 16;
    EXPECT_EQ(clip->GetObjectSize(), sizeof(Resource) + keyBytes);
    // Measured before saving, because Save writes over this same file. All frames are at most 10
    // and fit a byte, so a vector key shrinks from 16 to 13 bytes and a rotation key from 20 to 7,
    // which is 9 + 26 = 35 bytes less in total.
    const auto before = std::filesystem::file_size(ClipPath("Full"));
    ASSERT_TRUE(clip->Save(String()));
    // Translation and scale keys narrow their frames to a byte, rotations also their value to 6 bytes.
    EXPECT_EQ(std::filesystem::file_size(ClipPath("Full")), before - 3 * 3 - 2 * 13);
    // The smaller file must still give the same clip, with rotations exact only to their 16-bit
    // precision.
    ASSERT_TRUE(clip->Reload());
    ExpectHeadClip(clip, "Head", 2e-4f);
    clip->Release();
}
}
}
