#pragma once

#include "EngineCore/HighLevel/Animation/AnimTrack.h"
#include "EngineCore/LowLevel/Foundation/HashTable.h"
#include "EngineCore/LowLevel/Foundation/String.h"

namespace Quorin::EngineCore
{
class File;

// What one clip does to one target (a skeleton joint, or the object itself): up to one track per
// kind, and the dense copies the bake step makes of them for evaluation without search.
class AnimChannel
{
public:
    enum TrackKind : uint32
    {
        kTrackTranslation = 1,
        kTrackRotation = 2,
        kTrackScale = 3
    };
    // The flag words have a bit per kind.
    static constexpr uint32 kTrackKindLimit = 16;
    using TrackTable = IntegerHashTable<AnimTrack, kMemoryTagAnimations>;

    AnimChannel() = default;
    AnimChannel(const AnimChannel& other) { *this = other; }
    AnimChannel& operator=(const AnimChannel& other);

    // False when the kind has a track already, is 16 or more, or memory runs out.
    bool AddTrack(uint32 kind);
    [[nodiscard]] AnimTrack* GetTrack(uint32 kind) { return aTracks.Get(kind); }
    [[nodiscard]] const AnimTrack* GetTrack(uint32 kind) const { return aTracks.Get(kind); }
    [[nodiscard]] const TrackTable& GetTracks() const { return aTracks; }
    [[nodiscard]] uint16 GetTrackFlags() const { return iTrackFlags; }
    [[nodiscard]] uint16 GetBakedFlags() const { return iBakedFlags; }

    // Read every frame without a lookup; null while absent.
    [[nodiscard]] const AnimTrack* GetTranslationTrack() const { return apTracks[kTrackTranslation]; }
    [[nodiscard]] const AnimTrack* GetRotationTrack() const { return apTracks[kTrackRotation]; }
    [[nodiscard]] const AnimTrack* GetScaleTrack() const { return apTracks[kTrackScale]; }
    [[nodiscard]] const AnimTrack* GetBakedTranslationTrack() const { return apBakedTracks[kTrackTranslation]; }
    [[nodiscard]] const AnimTrack* GetBakedRotationTrack() const { return apBakedTracks[kTrackRotation]; }
    [[nodiscard]] const AnimTrack* GetBakedScaleTrack() const { return apBakedTracks[kTrackScale]; }
    // The track of a translation, rotation or scale kind, its baked copy when asked for and present,
    // else the track itself; none without either.
    [[nodiscard]] const AnimTrack* ChooseTrack(uint32 kind, bool baked) const
    {
        if (kind < kTrackTranslation || kind > kTrackScale)
            return nullptr;
        return baked && apBakedTracks[kind] ? apBakedTracks[kind] : apTracks[kind];
    }

    [[nodiscard]] const String& GetName() const { return sName; }
    void SetName(const String& name) { sName = name; }

    // Tracks of kinds the channel cannot hold are skipped by their section size. False when the
    // track count cannot fit in the file.
    bool Load(File& file, uint8 version);
    // Baked tracks are never written.
    bool Save(File& file, bool compress) const;
    bool Optimize();
    [[nodiscard]] uint32 GetDataSize() const;
    // Fills the baked table: a dense copy of each translation, rotation and scale track that has
    // keys to interpolate, over its own key range.
    void BakeTracks();

private:
    static constexpr uint32 kDirectKinds = kTrackScale + 1;

    // Table entries move when the table grows: the direct references follow every insertion.
    static void PointDirectTracks(TrackTable& table, AnimTrack* (&direct)[kDirectKinds]);
    bool BakeTrack(uint32 kind, const AnimTrack& source);

    uint16 iTrackFlags = 0;
    uint16 iBakedFlags = 0;
    TrackTable aTracks;
    TrackTable aBakedTracks;
    AnimTrack* apTracks[kDirectKinds] = {};
    AnimTrack* apBakedTracks[kDirectKinds] = {};
    String sName;
};
}
