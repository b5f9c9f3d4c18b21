#pragma once

#include "EngineCore/HighLevel/Animation/AnimClip.h"
#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/String.h"

namespace Quorin::Tools
{
// Everything a clip file can say, as the writer takes it, in any version from 0 to 6. Keys are
// written in the order given, so a description can also make files that a loader must refuse.
struct AnimClipDescription
{
    struct Key
    {
        uint32 iFrame = 0;
        // As many components as the value type has.
        float aValue[EngineCore::AnimCurve::kMaxValueComponents] = {};
    };

    struct Track
    {
        uint32 iKind = EngineCore::AnimChannel::kTrackTranslation;
        uint8 iType = EngineCore::AnimCurve::kTypeVector3;
        // Version 6: 0 writes the keys as held in memory, other flags the compact form.
        uint8 iKeyFlags = 0;
        // When set, written in place of the byte count the keys take.
        uint32 iByteCount = kNotFound;
        EngineCore::Array<Key> aKeys;
    };

    struct Channel
    {
        // Versions 0 and 1 store the name only; the reader computes the ID from it.
        uint32 iID = 0;
        EngineCore::String sName;
        EngineCore::Array<Track> aTracks;
    };

    // "RwX", "RwI" or "RwP"; anything else makes a file the engine refuses.
    EngineCore::String sTag = "RwX";
    uint8 iVersion = EngineCore::AnimClip::kVersion;
    EngineCore::Array<Channel> aChannels;

    // A channel named `name` with the ID the engine gives that name.
    Channel& AddChannel(const char* name);
    Track& AddTrack(Channel& channel, uint32 kind, uint8 type, uint8 keyFlags = 0);
    void AddKey(Track& track, uint32 frame, float x, float y = 0.0f, float z = 0.0f, float w = 0.0f);
};
}
