// qelsfx: writes particle system files (".par") and polygon trail files (".tra") from command-line
// options or files of them.

#include "Tools/Common/GivenOnce.h"
#include "Tools/Common/ToolArguments.h"
#include "Tools/Sfx/SfxDocument.h"

#include <cstdio>
#include <cstring>

namespace
{
using Quorin::Tools::SfxDocument;
using Quorin::Tools::ToolArguments;

constexpr int kExitUsage = 2;
// Switches may be set and cleared in turn; an effect holds one of everything else.
constexpr const char* kRepeating[] = {"--flag", "--no-flag"};

int Usage()
{
    std::fprintf(stderr, "usage: qelsfx particles <file.par> [option]... [@file]...\n%s", SfxDocument::GetUsage(SfxDocument::kParticleSystem));
    std::fprintf(stderr, "       qelsfx trail <file.tra> [option]... [@file]...\n%s", SfxDocument::GetUsage(SfxDocument::kPolygonTrail));
    std::fprintf(stderr, "A game finds a particle system as Resources/Particles/NAME.par, a trail as Resources/Trails/NAME.tra.\n");
    std::fprintf(stderr, "An argument @file reads further options from the file, an option and its value a line; '#' starts a comment.\n");
    std::fputs(Quorin::Tools::GivenOnce::DescribeRepeating(kRepeating).c_str(), stderr);
    return kExitUsage;
}
}

int main(int argc, char** argv)
{
    if (argc < 2 || (std::strcmp(argv[1], "particles") != 0 && std::strcmp(argv[1], "trail") != 0))
        return Usage();
    SfxDocument document(std::strcmp(argv[1], "particles") == 0 ? SfxDocument::kParticleSystem : SfxDocument::kPolygonTrail);
    Quorin::Tools::GivenOnce once(kRepeating);
    return ToolArguments::WriteOneFile(
        argc - 1, argv + 1, "qelsfx", Usage,
        [&](const std::string& option, const std::string& value) { return once.TakeOption(option, value) && document.Apply(option, value); },
        [&document](const char* path) { return document.Save(path); });
}
