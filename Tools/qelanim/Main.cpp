// qelanim: writes animation clip (".ani") and bank (".anb") files from command-line options or
// files of them.

#include "EngineCore/LowLevel/Foundation/Crc32.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "Tools/Animation/AnimClipWriter.h"
#include "Tools/Common/BankWriter.h"
#include "Tools/Common/GivenOnce.h"
#include "Tools/Common/ToolArguments.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using namespace Quorin;
using namespace Quorin::EngineCore;
using Quorin::Tools::AnimClipDescription;
using Quorin::Tools::AnimClipWriter;
using Quorin::Tools::BankDescription;
using Quorin::Tools::BankWriter;
using Quorin::Tools::ToolArguments;

// Gathers option and value pairs into a clip or bank description in memory, and writes the file
// once they have all been accepted. Clip options build on each other: ApplyClip works on the last
// channel and its last track, so a channel comes before its tracks and a track before its keys.
// The format version may be given at any place among them, so rules that depend on it wait for
// FindClipFault, which SaveClip runs before writing. A bank leaves its options to BankDescription
// and its file to BankWriter.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// Channels, keys and a bank's clips add up; a clip or bank holds one version and tag.
constexpr const char* kRepeating[] = {"--channel", "--track", "--key", "--clip"};
constexpr const char* kOfFile[] = {"--version", "--tag"};

int Usage()
{
    std::fprintf(stderr, "usage: qelanim clip <clip.ani> [option]... [@file]...\n"
                         "  A game finds a clip as Resources/AnimClips/NAME.ani, a bank as Resources/AnimBanks/NAME.anb.\n"
                         "  --version N               format version, 0 to 6 (default 6)\n"
                         "  --tag TAG                 RwX (default), RwI or RwP\n"
                         "  --channel NAME            starts a channel, its ID the CRC-32 of the name (one channel an ID)\n"
                         "  --channel-id ID           the ID of the current channel (version 2 on)\n"
                         "  --track KIND:TYPE[:FLAGS] starts a track of the current channel, one of each kind (kinds 1\n"
                         "                            translation and 3 scale of type 1, a vector; kind 2 rotation of\n"
                         "                            type 2, a quaternion; version 6 key flags: 0 raw, 1 or 2 frames\n"
                         "                            in 8 or 16 bits, 4 or 8 rotations in 16 bits)\n"
                         "  --key FRAME:V[,V]...      a key of the current track, after its last; as many values as\n"
                         "                            its type has (3 or 4; a rotation is written at length 1, and\n"
                         "                            cannot be 0); every track has a key\n"
                         "       qelanim bank <bank.anb> [option]... [@file]...\n"
                         "  --version N               format version, 0 to 2 (default 2)\n"
                         "  --tag TAG                 RwX (default), RwI or RwP\n"
                         "  --clip INDEX:NAME         a clip of the bank (repeatable, each index once; versions 0 and 1\n"
                         "                            store no index: list the clips from 0 in order)\n"
                         "An argument @file reads further options from the file, an option and its value a line; '#' starts a comment.\n");
    // The help text and the check of repeated options share kRepeating, so a new repeating option
    // has to be added there.
    std::fputs(Quorin::Tools::GivenOnce::DescribeRepeating(kRepeating).c_str(), stderr);
    std::fputs("  (--channel-id once a channel, --track once a kind in a channel)\n", stderr);
    return kExitUsage;
}


// Before this version a channel stores only its name, and the reader makes the ID from it.
constexpr uint8 kVersionChannelID = 2;
// Before this version frames are stored in 16 bits; from the next one key flags exist.
constexpr uint8 kVersionWideFrames = 4;
constexpr uint8 kVersionKeyFlags = 6;
// This mask and the next each join two alternatives of which a track may use one at most. The
// flags 1 and 2 make this mask 3, the flags 4 and 8 make the other 12, and so ParseTrack accepts
// no number above 15.
constexpr uint8 kFrameFlags = AnimCurve::kKeyFlagFrame8 | AnimCurve::kKeyFlagFrame16;
constexpr uint8 kRotationFlags = AnimCurve::kKeyFlagRotationPlain16 | AnimCurve::kKeyFlagRotation16;
// The squared length below which the engine keeps a quaternion as it is, not normalised.
constexpr float kLeastRotationLength = 0.000001f;

// The value type the controller reads a track kind as.
uint8 GetTypeOfKind(uint32 kind) { return kind == AnimChannel::kTrackRotation ? AnimCurve::kTypeQuaternion : AnimCurve::kTypeVector3; }

// The largest frame a track's keys can store.
uint32 GetMostFrame(uint8 version, uint8 keyFlags)
{
    // Key flags count only from the version that stores them. In version 6 a track with flag 1
    // ends at frame 255 and one with flag 2 at 65535.
    if (version >= kVersionKeyFlags && (keyFlags & AnimCurve::kKeyFlagFrame8))
        return 0xFF;
    // Versions 0 to 3 store 16-bit frames whatever the flags say.
    if (version < kVersionWideFrames || (version >= kVersionKeyFlags && (keyFlags & AnimCurve::kKeyFlagFrame16)))
        return 0xFFFF;
    // Versions 4 and 5, and version 6 without a frame flag, have the full 32 bits.
    return 0xFFFFFFFF;
}

// Reads KIND:TYPE[:FLAGS]: "2:2:4" is split into kind 2 and "2:4", then into type 2 and flags 4.
// The track is added after the last check, so a refused value leaves the channel unchanged.
// Whether the version can store the flags is not asked here, as --version may still follow.
bool ParseTrack(const std::string& value, AnimClipDescription::Channel& channel, AnimClipDescription& clip)
{
    std::string kind, rest, type, flags;
    uint32 kindNumber = 0;
    uint8 typeNumber = 0, flagsNumber = 0;
    if (!ToolArguments::Split(value, ':', kind, rest) ||
        !ToolArguments::ParseNumber(kind, kindNumber, uint32(AnimChannel::kTrackTranslation), uint32(AnimChannel::kTrackScale)))
        return false;
    // Without a second colon, as in "1:1", the whole rest is the type and the flags stay 0.
    if (!ToolArguments::Split(rest, ':', type, flags))
        type = rest;
    else if (!ToolArguments::ParseNumber(flags, flagsNumber, uint8(0), uint8(kFrameFlags | kRotationFlags)))
        return false;
    if (!ToolArguments::ParseNumber(type, typeNumber))
        return false;
    // The kind already settles the type; the given one is compared so that a mismatch is reported
    // instead of being silently replaced.
    if (typeNumber != GetTypeOfKind(kindNumber))
        return ToolArguments::Refuse("a track of kind %u is read as type %u, not %u", kindNumber, GetTypeOfKind(kindNumber), typeNumber);
    // Comparing with the whole mask finds both bits set together: flags 3 are refused, while 1 or
    // 2 alone pass.
    if ((flagsNumber & kFrameFlags) == kFrameFlags || (flagsNumber & kRotationFlags) == kRotationFlags)
        return ToolArguments::Refuse("key flags %u ask for two frame sizes or two rotation forms at once", flagsNumber);
    if ((flagsNumber & kRotationFlags) && typeNumber != AnimCurve::kTypeQuaternion)
        return ToolArguments::Refuse("key flags %u compress rotations, and a track of kind %u holds none", flagsNumber, kindNumber);
    for (const AnimClipDescription::Track& track : channel.aTracks)
        if (track.iKind == kindNumber)
            return ToolArguments::Refuse("the channel has a track of kind %u already", kindNumber);
    clip.AddTrack(channel, kindNumber, typeNumber, flagsNumber);
    return true;
}

// Reads FRAME:V,V,... for a track whose type is already known, since the type decides how many
// values must follow. On a rotation track "10:0,0,0,2" becomes frame 10 with the quaternion
// 0,0,0,1.
bool ParseKey(const std::string& value, AnimClipDescription::Track& track)
{
    AnimClipDescription::Key key;
    std::string frame, components;
    if (!ToolArguments::Split(value, ':', frame, components) || !ToolArguments::ParseNumber(frame, key.iFrame) ||
        !ToolArguments::ParseExactNumbers(components, ',', key.aValue, AnimCurve::GetValueComponentCount(track.iType)))
        return false;
    // Raw keys are read as stored: a rotation is written at length 1, as the engine's own keys are.
    if (track.iType == AnimCurve::kTypeQuaternion)
    {
        float* q = key.aValue;
        const float length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
        // The test is written as "not greater" so that a NaN length fails it too. Values so large
        // that the sum of squares overflows give an infinite length, which the second test
        // refuses. 0,0,0,0.0005 has the squared length 0.00000025, below the limit, and is refused
        // as well.
        if (!(length * length > kLeastRotationLength) || !std::isfinite(length))
            return ToolArguments::Refuse("'%s' is no rotation: a quaternion's length must be above 0 and finite", components.c_str());
        for (uint32 c = 0; c < 4; ++c)
            q[c] /= length;
    }
    // Frames must rise strictly, so a second key on the same frame is refused. FindClipFault
    // relies on this order when it takes the last key's frame as the track's largest.
    if (track.aKeys.GetCount() && key.iFrame <= track.aKeys.GetLast().iFrame)
        return ToolArguments::Refuse("frame %u does not come after the track's last key, frame %u", key.iFrame, track.aKeys.GetLast().iFrame);
    return track.aKeys.Add(key) != kNotFound || ToolArguments::Refuse("not enough memory for another key");
}

// Applies one option to the clip; false means that the pair was refused or the option is not
// known. The options after --channel-id refer to the current channel or track, so their result
// depends on what came before them.
bool ApplyClip(AnimClipDescription& clip, Quorin::Tools::GivenOnce& given, const std::string& option, const std::string& value)
{
    if (!given.TakeOption(option, value))
        return false;
    // A new part begins with each channel, which lets --channel-id be given again for the next
    // one.
    if (option == "--channel")
        given.StartPart();
    if (option == "--tag")
        return BankDescription::ParseTag(value, clip.sTag);
    if (option == "--version")
        return ToolArguments::ParseNumber(value, clip.iVersion, uint8(0), AnimClip::kVersion);
    const uint32 channels = clip.aChannels.GetCount();
    // Taken anew for each option, because --channel adds to the array this points into. It is null
    // until the first channel exists.
    AnimClipDescription::Channel* channel = channels ? &clip.aChannels[channels - 1] : nullptr;
    // The comma drops the result of AddChannel and makes the expression true once the name has
    // passed.
    if (option == "--channel")
        return (!value.empty() || ToolArguments::Refuse("a channel needs its target's name")) && (clip.AddChannel(value.c_str()), true);
    // Refuse gives false, so the right side of && is not evaluated without a channel and the null
    // pointer is not followed.
    if (option == "--channel-id")
        return (channel || ToolArguments::Refuse("no channel yet: give --channel first")) && ToolArguments::ParseNumber(value, channel->iID);
    if (option == "--track")
        return (channel || ToolArguments::Refuse("no channel yet: give --channel first")) && ParseTrack(value, *channel, clip);
    // Keys go to the last track of the last channel: once another track or channel is started, the
    // earlier track can get no more keys.
    if (option == "--key")
        return (channel && channel->aTracks.GetCount()) ? ParseKey(value, channel->aTracks.GetLast()) : ToolArguments::Refuse("no track yet: give --track first");
    return false;
}

// What the options make together that the reader would take otherwise than meant; empty when nothing.
std::string FindClipFault(const AnimClipDescription& clip)
{
    // An empty text means that no fault has been found yet. The first fault fills it, and the
    // tests of text[0] keep later checks from overwriting it, so one message is reported. Long
    // channel names are cut to fit the buffer.
    char text[256] = "";
    for (uint32 c = 0; c < clip.aChannels.GetCount() && !text[0]; ++c)
    {
        const AnimClipDescription::Channel& channel = clip.aChannels[c];
        // Comparing with the channels before this one covers each pair once. IDs are compared
        // rather than names, so an ID set with --channel-id can also clash with the CRC-32 of
        // another channel's name.
        for (uint32 other = 0; other < c && !text[0]; ++other)
            if (clip.aChannels[other].iID == channel.iID)
                std::snprintf(text, sizeof text, "channels '%s' and '%s' have one ID, %u: the second would replace the first", clip.aChannels[other].sName.GetBuffer(),
                              channel.sName.GetBuffer(), channel.iID);
        // An ID given by hand passes in versions 0 and 1 if it equals the CRC-32 of the name,
        // which is what the reader will compute.
        if (!text[0] && clip.iVersion < kVersionChannelID && channel.iID != Crc32::ComputeString(channel.sName.GetBuffer(), 0))
            std::snprintf(text, sizeof text, "version %u stores no channel ID: channel '%s' would get its name's, not %u", clip.iVersion, channel.sName.GetBuffer(),
                          channel.iID);
        for (const AnimClipDescription::Track& track : channel.aTracks)
        {
            if (!text[0] && track.iKeyFlags && clip.iVersion < kVersionKeyFlags)
                std::snprintf(text, sizeof text, "version %u stores no key flags (channel '%s', track of kind %u)", clip.iVersion, channel.sName.GetBuffer(), track.iKind);
            if (!text[0] && !track.aKeys.GetCount())
                std::snprintf(text, sizeof text, "channel '%s''s track of kind %u has no key: it would move nothing", channel.sName.GetBuffer(), track.iKind);
            // A version 6 track with flag 1 whose last key is at frame 300 is refused here, as 300
            // is past 255. A track without keys counts as ending at frame 0 and is caught by the
            // check before this.
            const uint32 most = GetMostFrame(clip.iVersion, track.iKeyFlags);
            const uint32 last = track.aKeys.GetCount() ? track.aKeys[track.aKeys.GetCount() - 1].iFrame : 0;
            if (!text[0] && last > most)
                std::snprintf(text, sizeof text, "frame %u is past the %u that channel '%s''s track of kind %u stores", last, most, channel.sName.GetBuffer(),
                              track.iKind);
        }
    }
    return text;
}

// The faults are looked for before the writer is called, so a refused clip does not touch the file
// at the path.
bool SaveClip(const AnimClipDescription& clip, const char* path)
{
    const std::string fault = FindClipFault(clip);
    if (!fault.empty())
        return std::fprintf(stderr, "qelanim: %s\n", fault.c_str()), false;
    return AnimClipWriter::WriteToFile(clip, path);
}
}

int main(int argc, char** argv)
{
    ToolArguments::PrintLogUnder("qelanim");
    if (argc < 3)
        return Usage();
    const bool clipFile = std::strcmp(argv[1], "clip") == 0;
    if (!clipFile && std::strcmp(argv[1], "bank") != 0)
        return Usage();
    std::vector<std::string> arguments;
    // Options start at the fourth argument, after the program, the word clip or bank, and the
    // file's path. A failure here gives exit code 1 without the usage text, unlike a refused
    // option.
    if (!ToolArguments::Collect(argc, argv, 3, "qelanim", arguments))
        return kExitFailure;
    if (clipFile)
    {
        AnimClipDescription clip;
        Quorin::Tools::GivenOnce given(kRepeating, "the channel", kOfFile);
        if (!ToolArguments::ApplyPairs(arguments, "qelanim", [&](const std::string& option, const std::string& value) { return ApplyClip(clip, given, option, value); }))
            return Usage();
        return SaveClip(clip, argv[2]) ? 0 : kExitFailure;
    }
    BankDescription bank;
    // A bank has no parts to start, so options outside kRepeating are counted over the whole file.
    Quorin::Tools::GivenOnce given(kRepeating);
    if (!ToolArguments::ApplyPairs(arguments, "qelanim",
                                   [&](const std::string& option, const std::string& value) { return given.TakeOption(option, value) && bank.ApplyOption("--clip", option, value); }))
        return Usage();
    return BankWriter::WriteCheckedFile(bank, argv[2], "qelanim", "animation bank") ? 0 : kExitFailure;
}
