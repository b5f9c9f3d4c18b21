/*
 * Builds a clip description from the top down: a channel, then its tracks, then their keys, each
 * appended to its parent's array and filled in place.
 */
#include "Tools/Animation/AnimClipDescription.h"

#include "EngineCore/LowLevel/Foundation/Crc32.h"

namespace Quorin::Tools
{
AnimClipDescription::Channel& AnimClipDescription::AddChannel(const char* name)
{
    // The returned reference points into aChannels, so finish with it before adding another
    // channel, which may move the elements.
    Channel& channel = aChannels[aChannels.AddEmpty()];
    channel.sName = name;
    channel.iID = EngineCore::Crc32::Compute(channel.sName.GetCharCount(), channel.sName.GetBuffer(), 0);
    return channel;
}

AnimClipDescription::Track& AnimClipDescription::AddTrack(Channel& channel, uint32 kind, uint8 type, uint8 keyFlags)
{
    Track& track = channel.aTracks[channel.aTracks.AddEmpty()];
    track.iKind = kind;
    track.iType = type;
    track.iKeyFlags = keyFlags;
    return track;
}

void AnimClipDescription::AddKey(Track& track, uint32 frame, float x, float y, float z, float w)
{
    Key& key = track.aKeys[track.aKeys.AddEmpty()];
    key.iFrame = frame;
    key.aValue[0] = x;
    key.aValue[1] = y;
    key.aValue[2] = z;
    key.aValue[3] = w;
}
}
