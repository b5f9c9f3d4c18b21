/*
 * Keeps the tracks that animate one target, reads and writes them as a section, and bakes dense
 * copies for fast evaluation. Tracks live in hash tables, and direct pointers into those tables
 * spare the per-frame lookup. Each change to a table must therefore be followed by
 * PointDirectTracks before the pointers are used again. BakeTracks derives the second table from
 * the first, so it has to run again after the source tracks change.
 */
#include "EngineCore/HighLevel/Animation/AnimChannel.h"

#include "EngineCore/HighLevel/Animation/AnimFileBounds.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/Quaternion.h"
#include "EngineCore/LowLevel/Foundation/Vector3.h"

namespace Quorin::EngineCore
{
namespace
{
// A track's kind, its curve section's size, its type and its byte count.
constexpr uint32 kMinTrackSize = 4 + 4 + 1 + 4;
// Baking trades memory for speed; past this many frames a track stays searched.
constexpr uint64 kMaxBakedFrames = 65536;

// Samples the source once per whole frame, both ends included, and stops at the first failure. The
// 64-bit counter lets the loop end even when the last frame is 0xFFFFFFFF, where a 32-bit one
// would wrap to 0.
template <typename Value>
bool BakeKeys(const AnimTrack& source, AnimTrack& baked, uint32 first, uint32 last)
{
    Value value;
    for (uint64 frame = first; frame <= last; ++frame)
        if (!source.Evaluate(float(frame), value) || !baked.AddKey(uint32(frame), value))
            return false;
    return true;
}
}

AnimChannel& AnimChannel::operator=(const AnimChannel& other)
{
    if (this == &other)
        return *this;
    iTrackFlags = other.iTrackFlags;
    iBakedFlags = other.iBakedFlags;
    aTracks.Copy(other.aTracks);
    aBakedTracks.Copy(other.aBakedTracks);
    // The pointers are looked up anew in this channel's own tables; copied ones would refer to the
    // other channel's entries.
    PointDirectTracks(aTracks, apTracks);
    PointDirectTracks(aBakedTracks, apBakedTracks);
    sName = other.sName;
    return *this;
}

// Kinds start at 1, so slot 0 stays null.
void AnimChannel::PointDirectTracks(TrackTable& table, AnimTrack* (&direct)[kDirectKinds])
{
    for (uint32 kind = kTrackTranslation; kind < kDirectKinds; ++kind)
        direct[kind] = table.Get(kind);
}

bool AnimChannel::AddTrack(uint32 kind)
{
    // The limit is tested first, so a rejected kind adds no entry and the shift below stays within
    // the 16 flag bits.
    if (kind >= kTrackKindLimit || !aTracks.AddEmpty(kind))
        return false;
    PointDirectTracks(aTracks, apTracks);
    iTrackFlags |= uint16(1u << kind);
    return true;
}

bool AnimChannel::Load(File& file, uint8 version)
{
    file.BeginReadSection();
    uint32 count = 0;
    file >> count;
    // Checked before the loop so that a damaged count cannot drive it: 1000 tracks need at least
    // 13000 bytes.
    const bool fits = AnimFileBounds::Holds(file, uint64(count) * kMinTrackSize, "Animation channel track table");
    for (uint32 i = 0; fits && i < count; ++i)
    {
        uint32 kind = 0;
        file >> kind;
        if (AddTrack(kind))
        {
            aTracks.Get(kind)->Load(file, version);
            continue;
        }
        Log::WarningF(LogCategory::kLoadSave, "Animation channel '%s': track of kind %u skipped in '%s'", sName.GetBuffer(), kind,
                      file.GetPath().GetBuffer());
        // Opening and closing the section without reading its curve moves on to the next track.
        file.BeginReadSection();
        file.EndReadSection();
    }
    file.EndReadSection();
    return fits;
}

bool AnimChannel::Save(File& file, bool compress) const
{
    file.BeginWriteSection();
    file << aTracks.GetCount();
    for (uint32 i = 0; i < aTracks.GetCount(); ++i)
    {
        file << aTracks.GetKeyAt(i);
        aTracks.GetAt(i).Save(file, compress);
    }
    file.EndWriteSection();
    return true;
}

bool AnimChannel::Optimize()
{
    bool result = true;
    // Optimize stands before the &&, so one failing track does not keep the others from being
    // optimized.
    for (uint32 i = 0; i < aTracks.GetCount(); ++i)
        result = aTracks.GetAt(i).Optimize() && result;
    return result;
}

uint32 AnimChannel::GetDataSize() const
{
    uint32 size = 0;
    for (uint32 i = 0; i < aTracks.GetCount(); ++i)
        size += aTracks.GetAt(i).GetDataSize();
    return size;
}

void AnimChannel::BakeTracks()
{
    iBakedFlags = 0;
    aBakedTracks.RemoveAll(false);
    // Emptying the table leaves the old pointers dangling, so they are refreshed before anything
    // else happens.
    PointDirectTracks(aBakedTracks, apBakedTracks);
    for (uint32 i = 0; i < aTracks.GetCount(); ++i)
    {
        const uint32 kind = aTracks.GetKeyAt(i);
        const AnimTrack& source = aTracks.GetAt(i);
        // Tracks that are empty, constant or already dense gain nothing from a dense copy.
        if (kind < kTrackTranslation || kind > kTrackScale || !source.GetKeyCount() || source.IsConstant() || source.IsDense())
            continue;
        if (BakeTrack(kind, source))
            iBakedFlags |= uint16(1u << kind);
        else
            aBakedTracks.Remove(kind);
        PointDirectTracks(aBakedTracks, apBakedTracks);
    }
}

bool AnimChannel::BakeTrack(uint32 kind, const AnimTrack& source)
{
    const uint8 type = source.GetType();
    if (type != AnimCurve::kTypeVector3 && type != AnimCurve::kTypeQuaternion)
        return false;
    const uint32 first = source.GetKeyFrame(0);
    const uint32 last = source.GetKeyFrame(source.GetKeyCount() - 1);
    // Both ends count, so frames 10 to 20 make 11. In 64 bits the full range 0 to 0xFFFFFFFF gives
    // 2^32 instead of wrapping to 0.
    const uint64 frames = uint64(last) - first + 1;
    if (last < first || frames > kMaxBakedFrames)
    {
        Log::WarningF(LogCategory::kLoadSave, "Animation channel '%s': track of kind %u spans frames %u to %u and is not baked", sName.GetBuffer(),
                      kind, first, last);
        return false;
    }
    if (!aBakedTracks.AddEmpty(kind))
        return false;
    AnimTrack& baked = *aBakedTracks.Get(kind);
    baked.SetType(type);
    if (!baked.ReserveKeys(uint32(frames)))
        return false;
    const bool filled = type == AnimCurve::kTypeVector3 ? BakeKeys<Vector3>(source, baked, first, last) : BakeKeys<Quaternion>(source, baked, first, last);
    // The track is marked dense only once each frame in the range has its key.
    return filled && baked.SetDense(first, last);
}
}
