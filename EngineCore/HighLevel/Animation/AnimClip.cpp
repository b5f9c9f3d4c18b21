/*
 * Loads, saves and prepares a recorded motion made of channels keyed by ID. Load empties the clip,
 * reads the channels in the layout of the file's version, then derives the key frame range and,
 * where needed, optimizes and bakes. WriteContent produces only the newest layout, which
 * LoadChannels must keep able to read.
 */
#include "EngineCore/HighLevel/Animation/AnimClip.h"

#include "EngineCore/HighLevel/Animation/AnimFileBounds.h"
#include "EngineCore/HighLevel/Animation/AnimResourceSupport.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Foundation/Crc32.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

namespace Quorin::EngineCore
{
namespace
{
// Up to version 1 a channel is named and its ID is computed; version 2 stores the ID alone; later
// versions store both.
constexpr uint8 kVersionChannelID = 2;
constexpr uint8 kVersionChannelIDAndName = 3;
// Versions before this one stored redundant keys.
constexpr uint8 kVersionOptimized = 5;
// A channel's ID (or name length) and its section's size.
constexpr uint32 kMinChannelSize = 4 + 4;
}

bool AnimClip::Create(Resource*& resource) { return AnimResourceSupport::Create<AnimClip>(resource, "Not enough memory to allocate anim clip"); }

bool AnimClip::AddChannel(uint32 id, const String& name)
{
    if (!aChannels.AddEmpty(id))
        return false;
    aChannels.Get(id)->SetName(name);
    return true;
}

// Takes the smallest first and largest last key frame over the tracks that have keys, relying on
// each track's keys being in frame order. Tracks over 5 to 20 and 3 to 12 give 3 to 20. The
// `found` flag lets the first such track set both ends; without it the starting 0 would always win
// as the minimum. A clip without keys keeps 0 to 0.
void AnimClip::ComputeKeyFrameRange()
{
    iFirstKeyFrame = 0;
    iLastKeyFrame = 0;
    bool found = false;
    for (const AnimChannel& channel : aChannels.GetValues())
        for (const AnimTrack& track : channel.GetTracks().GetValues())
        {
            const uint32 count = track.GetKeyCount();
            if (!count)
                continue;
            const uint32 first = track.GetKeyFrame(0);
            const uint32 last = track.GetKeyFrame(count - 1);
            iFirstKeyFrame = !found || first < iFirstKeyFrame ? first : iFirstKeyFrame;
            iLastKeyFrame = !found || last > iLastKeyFrame ? last : iLastKeyFrame;
            found = true;
        }
}

bool AnimClip::Optimize()
{
    bool result = true;
    for (uint32 i = 0; i < aChannels.GetCount(); ++i)
        result = aChannels.GetAt(i).Optimize() && result;
    return result;
}

void AnimClip::BakeChannels()
{
    for (uint32 i = 0; i < aChannels.GetCount(); ++i)
        aChannels.GetAt(i).BakeTracks();
}

// Baked copies are not part of the sum, because a channel's data size covers its source tracks
// alone.
uint32 AnimClip::GetObjectSize() const
{
    uint32 size = Resource::GetObjectSize();
    for (const AnimChannel& channel : aChannels.GetValues())
        size += channel.GetDataSize();
    return size;
}

bool AnimClip::Load()
{
    SetModifying(true);
    // The old content goes first, so a failed open leaves a clip without channels and with the
    // range 0 to 0.
    aChannels.RemoveAll(true);
    iFirstKeyFrame = 0;
    iLastKeyFrame = 0;
    File file;
    uint8 version = 0;
    if (!OpenForLoadAndReadHeader(file, version, kVersion))
    {
        SetModifying(false);
        return false;
    }
    const bool loaded = LoadChannels(file, version);
    SetModifying(false);
    file.Close();
    if (!loaded)
        return false;
    ComputeKeyFrameRange();
    // Optimizing comes before baking, so the dense copies are made from the final keys and tracks
    // found constant by then are not baked.
    if (version < kVersionOptimized)
        Optimize();
    if (bBakeOption)
        BakeChannels();
    // Reached only on success, with range and baked tracks in place.
    NotifyLoadFinished();
    return true;
}

bool AnimClip::LoadChannels(File& file, uint8 version)
{
    uint32 count = 0;
    file >> count;
    // Each channel takes at least 8 bytes, so a count of 100 needs 800 bytes left in the file.
    if (!AnimFileBounds::Holds(file, uint64(count) * kMinChannelSize, "Animation clip channel table"))
        return false;
    for (uint32 i = 0; i < count; ++i)
    {
        uint32 id = 0;
        String name;
        if (version < kVersionChannelID)
        {
            file >> name;
            // This must stay the same checksum that AnimController::SetObjectChannel uses, or
            // names would no longer lead to their channels.
            id = Crc32::Compute(name.GetCharCount(), name.GetBuffer(), 0);
        }
        else
        {
            file >> id;
            if (version >= kVersionChannelIDAndName)
                file >> name;
        }
        // A repeated ID ends the whole load here, whereas a track of an unusable kind is merely
        // skipped by its channel.
        if (!AddChannel(id, name))
        {
            Log::WarningF(LogCategory::kLoadSave, "Animation clip '%s': channel %u could not be added", GetName().GetBuffer(), id);
            return false;
        }
        // Looked up after the insertion, since entries may move when the table grows.
        aChannels.Get(id)->Load(file, version);
    }
    return true;
}

bool AnimClip::Reload() { return Load() && OnLoaded() != 0; }

bool AnimClip::Save(const String& path) { return AnimResourceSupport::Save(*this, path); }

// The order of count, then ID, name and track section per channel mirrors LoadChannels for version
// 3 and later. Changing it calls for a higher kVersion and a branch in the reader.
void AnimClip::WriteContent(File& file) const
{
    file << aChannels.GetCount();
    for (uint32 i = 0; i < aChannels.GetCount(); ++i)
    {
        const AnimChannel& channel = aChannels.GetAt(i);
        file << aChannels.GetKeyAt(i) << channel.GetName();
        channel.Save(file, true);
    }
}
}
