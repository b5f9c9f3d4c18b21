// qelanim: writes animation clip (".ani") and bank (".anb") files from command-line options or
// files of them.

#include "EngineCore/LowLevel/Foundation/Log.h"
#include "Tools/Animation/AnimClipWriter.h"
#include "Tools/Common/BankWriter.h"
#include "Tools/Common/ToolArguments.h"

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

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

int Usage()
{
    std::fprintf(stderr, "usage: qelanim clip <clip.ani> [option]... [@file]...\n"
                         "  --version N               format version, 0 to 6 (default 6)\n"
                         "  --tag TAG                 RwX (default), RwI or RwP\n"
                         "  --channel NAME            starts a channel, its ID the CRC-32 of the name\n"
                         "  --channel-id ID           the ID of the current channel\n"
                         "  --track KIND:TYPE[:FLAGS] starts a track of the current channel (kinds 1 translation,\n"
                         "                            2 rotation, 3 scale; types 1 vector, 2 rotation, 3 float,\n"
                         "                            4 and 5 two and four floats; version 6 key flags, 0 raw)\n"
                         "  --key FRAME:V[,V]...      a key of the current track\n"
                         "       qelanim bank <bank.anb> [option]... [@file]...\n"
                         "  --version N               format version, 0 to 2 (default 2)\n"
                         "  --tag TAG                 RwX (default), RwI or RwP\n"
                         "  --clip INDEX:NAME         a clip of the bank (repeatable)\n"
                         "An argument @file reads further options from the file, one per line; '#' starts a comment.\n");
    return kExitUsage;
}


// --version and --tag, which both kinds of file take; `handled` tells whether the option was one of
// them. Versions past the newest are allowed: they make files that readers must cope with.
bool ApplyHeader(String& tag, uint8& version, const std::string& option, const std::string& value, bool& handled)
{
    handled = option == "--version" || option == "--tag";
    if (option == "--tag")
        tag = value.c_str();
    return option != "--version" || ToolArguments::ParseNumber(value, version);
}

bool ParseKey(const std::string& value, AnimClipDescription::Key& key)
{
    std::string frame, components;
    if (!ToolArguments::Split(value, ':', frame, components) || !ToolArguments::ParseNumber(frame, key.iFrame))
        return false;
    return ToolArguments::ParseNumbers(components, ',', key.aValue, AnimCurve::kMaxValueComponents) > 0;
}

bool ApplyClip(AnimClipDescription& clip, const std::string& option, const std::string& value)
{
    bool handled = false;
    const bool header = ApplyHeader(clip.sTag, clip.iVersion, option, value, handled);
    if (handled)
        return header;
    const uint32 channels = clip.aChannels.GetCount();
    if (option == "--channel")
        return clip.AddChannel(value.c_str()), true;
    if (option == "--channel-id")
        return channels && ToolArguments::ParseNumber(value, clip.aChannels[channels - 1].iID);
    AnimClipDescription::Channel* channel = channels ? &clip.aChannels[channels - 1] : nullptr;
    if (option == "--track")
    {
        std::string kind, rest, type, flags;
        uint32 kindNumber = 0;
        uint8 typeNumber = 0, flagsNumber = 0;
        if (!channel || !ToolArguments::Split(value, ':', kind, rest) || !ToolArguments::ParseNumber(kind, kindNumber))
            return false;
        if (!ToolArguments::Split(rest, ':', type, flags))
            type = rest;
        else if (!ToolArguments::ParseNumber(flags, flagsNumber))
            return false;
        if (!ToolArguments::ParseNumber(type, typeNumber))
            return false;
        clip.AddTrack(*channel, kindNumber, typeNumber, flagsNumber);
        return true;
    }
    if (option == "--key")
    {
        AnimClipDescription::Key key;
        if (!channel || !channel->aTracks.GetCount() || !ParseKey(value, key))
            return false;
        return channel->aTracks[channel->aTracks.GetCount() - 1].aKeys.Add(key) != kNotFound;
    }
    return false;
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
    if (!ToolArguments::Collect(argc, argv, 3, "qelanim", arguments))
        return kExitFailure;
    if (clipFile)
    {
        AnimClipDescription clip;
        if (!ToolArguments::ApplyPairs(arguments, "qelanim", [&clip](const std::string& option, const std::string& value) { return ApplyClip(clip, option, value); }))
            return Usage();
        return AnimClipWriter::WriteToFile(clip, argv[2]) ? 0 : kExitFailure;
    }
    BankDescription bank;
    if (!ToolArguments::ApplyPairs(arguments, "qelanim", [&bank](const std::string& option, const std::string& value) { return bank.ApplyOption("--clip", option, value); }))
        return Usage();
    return BankWriter::WriteToFile(bank, argv[2], "animation bank") ? 0 : kExitFailure;
}
