/*
 * Serialises a clip description in the layout of the version it names: a header, then for each
 * channel its identity and a section of tracks, with the body of each track in a nested section.
 * Version thresholds decide which fields appear and how large a key is.
 */
#include "Tools/Animation/AnimClipWriter.h"

#include "Tools/Common/WriterOutput.h"

namespace Quorin::Tools
{
using EngineCore::AnimCurve;
using EngineCore::File;

namespace
{
constexpr uint8 kVersionChannelID = 2;
constexpr uint8 kVersionChannelIDAndName = 3;
constexpr uint8 kVersionRawKeys = 4;
constexpr uint8 kVersionKeyFlags = 6;
// Before raw keys, frames were 16-bit.
constexpr uint32 kOldFrameNarrowing = 2;
}

void AnimClipWriter::Write(const AnimClipDescription& clip, File& file)
{
    file << clip.sTag << clip.iVersion << clip.aChannels.GetCount();
    for (const AnimClipDescription::Channel& channel : clip.aChannels)
    {
        // Versions 0 and 1 identify a channel by name, version 2 by ID alone, and later ones by ID
        // followed by name.
        if (clip.iVersion < kVersionChannelID)
            file << channel.sName;
        else
        {
            file << channel.iID;
            if (clip.iVersion >= kVersionChannelIDAndName)
                file << channel.sName;
        }
        file.BeginWriteSection();
        file << channel.aTracks.GetCount();
        for (const AnimClipDescription::Track& track : channel.aTracks)
        {
            file << track.iKind;
            WriteTrack(track, clip.iVersion, file);
        }
        file.EndWriteSection();
    }
}

void AnimClipWriter::WriteTrack(const AnimClipDescription::Track& track, uint8 version, File& file)
{
    const uint32 stride = AnimCurve::GetStrideOfType(track.iType);
    const uint32 components = AnimCurve::GetValueComponentCount(track.iType);
    // A type without a stride has no key layout to write, so its keys are left out and the
    // computed byte count is 0.
    const uint32 count = stride ? track.aKeys.GetCount() : 0;
    const bool compact = version >= kVersionKeyFlags && track.iKeyFlags;
    uint32 keySize = stride;
    // The stride counts a 32-bit frame. A 16-bit one makes the key 2 bytes shorter, so a stride of
    // 16 gives 14.
    if (version < kVersionRawKeys && stride)
        keySize = stride - kOldFrameNarrowing;
    else if (compact)
        keySize = AnimCurve::GetCompressedKeySize(track.iType, track.iKeyFlags);

    file.BeginWriteSection();
    // An override changes only the number stored; the loop below still writes every key.
    const uint32 byteCount = track.iByteCount != kNotFound ? track.iByteCount : count * keySize;
    file << track.iType << byteCount;
    // The flags byte depends on the stored count, override included: a count of 0 leaves it out. A
    // 0 in it marks raw keys.
    if (byteCount && version >= kVersionKeyFlags)
        file << uint8(compact ? track.iKeyFlags : 0);
    for (uint32 i = 0; i < count; ++i)
    {
        const AnimClipDescription::Key& key = track.aKeys[i];
        if (compact)
        {
            AnimCurve::WriteCompressedKey(file, track.iType, track.iKeyFlags, key.iFrame, key.aValue);
            continue;
        }
        if (version < kVersionRawKeys)
            file << uint16(key.iFrame);
        else
            file << key.iFrame;
        for (uint32 c = 0; c < components; ++c)
            file << key.aValue[c];
    }
    file.EndWriteSection();
}

bool AnimClipWriter::WriteToBuffer(const AnimClipDescription& clip, EngineCore::Buffer& bytes)
{
    return WriterOutput::ToBuffer(&Write, clip, bytes);
}

bool AnimClipWriter::WriteToFile(const AnimClipDescription& clip, const char* path) { return WriterOutput::ToFile(&Write, clip, path, "animation clip"); }
}
