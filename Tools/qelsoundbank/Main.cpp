// qelsoundbank: writes a sound bank (".snb"), the sounds an object or a HUD plays by index, from
// command-line options or files of them. The sounds are "snd" resources named without their folder
// (qeltone writes one).

#include "Tools/Common/BankWriter.h"
#include "Tools/Common/ToolArguments.h"

#include <cstdio>
#include <string>

namespace
{
int Usage()
{
    std::fprintf(stderr, "usage: qelsoundbank <bank.snb> [option]... [@file]...\n"
                         "  --version N               format version, 0 to 2 (default 2)\n"
                         "  --tag TAG                 RwX (default), RwI or RwP\n"
                         "  --sound INDEX:NAME        a sound of the bank (repeatable, each index once; versions 0 and\n"
                         "                            1 store no index: list the sounds from 0 in order)\n"
                         "An argument @file reads further options from the file, one per line; '#' starts a comment.\n");
    return 2;
}
}

int main(int argc, char** argv)
{
    Quorin::Tools::BankDescription bank;
    return Quorin::Tools::ToolArguments::WriteOneFile(
        argc, argv, "qelsoundbank", Usage, [&bank](const std::string& option, const std::string& value) { return bank.ApplyOption("--sound", option, value); },
        [&bank](const char* path) { return Quorin::Tools::BankWriter::WriteCheckedFile(bank, path, "qelsoundbank", "sound bank"); });
}
