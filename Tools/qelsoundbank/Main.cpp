// qelsoundbank: writes a sound bank (".snb"), the sounds an object or a HUD plays by index, from
// command-line options or files of them. The sounds are "snd" resources named without their folder
// (qeltone writes one).

#include "Tools/Common/BankWriter.h"
#include "Tools/Common/GivenOnce.h"
#include "Tools/Common/ToolArguments.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace
{
// A bank holds one version and tag, and its sounds.
constexpr const char* kRepeating[] = {"--sound"};

int Usage()
{
    std::fprintf(stderr, "usage: qelsoundbank <bank.snb> [option]... [@file]...\n"
                         "  A game finds a bank as Resources/SoundBanks/NAME.snb, its sounds as Resources/Sounds/NAME.snd.\n"
                         "  --version N               format version, 0 to 2 (default 2)\n"
                         "  --tag TAG                 RwX (default), RwI or RwP\n"
                         "  --sound INDEX:NAME        a sound of the bank, INDEX 0 to 4294967294 (repeatable, each index\n"
                         "                            once; versions 0 and 1 store no index: list the sounds from 0 in order)\n"
                         "An argument @file reads further options from the file, an option and its value a line; '#' starts a comment.\n");
    std::fputs(Quorin::Tools::GivenOnce::DescribeRepeating(kRepeating).c_str(), stderr);
    return 2;
}

// The reader keeps one more than the largest index as the bank's bound: the last u32 would wrap it to
// 0, and no sound of the bank would then be found.
bool ApplySound(Quorin::Tools::BankDescription& bank, const std::string& option, const std::string& value)
{
    if (!bank.ApplyOption("--sound", option, value))
        return false;
    if (option != "--sound" || bank.aEntries.GetLast().iIndex != UINT32_MAX)
        return true;
    bank.aEntries.RemoveLast();
    return Quorin::Tools::ToolArguments::Refuse("index %u leaves the bank no bound (one more than its largest index): indices go up to %u",
                                                 UINT32_MAX, UINT32_MAX - 1);
}
}

int main(int argc, char** argv)
{
    Quorin::Tools::BankDescription bank;
    Quorin::Tools::GivenOnce once(kRepeating);
    return Quorin::Tools::ToolArguments::WriteOneFile(
        argc, argv, "qelsoundbank", Usage,
        [&](const std::string& option, const std::string& value) { return once.TakeOption(option, value) && ApplySound(bank, option, value); },
        [&bank](const char* path) { return Quorin::Tools::BankWriter::WriteCheckedFile(bank, path, "qelsoundbank", "sound bank"); });
}
