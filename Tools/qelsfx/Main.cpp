// qelsfx: writes particle system files (".par") and polygon trail files (".tra") from command-line
// options or files of them.

#include "Tools/Common/ToolArguments.h"
#include "Tools/Sfx/SfxDocument.h"

#include <cstdio>
#include <cstring>

namespace
{
using Quorin::Tools::SfxDocument;
using Quorin::Tools::ToolArguments;

constexpr int kExitUsage = 2;

int Usage()
{
    std::fprintf(stderr, "usage: qelsfx particles <file.par> [option]... [@file]...\n%s", SfxDocument::GetUsage(SfxDocument::kParticleSystem));
    std::fprintf(stderr, "       qelsfx trail <file.tra> [option]... [@file]...\n%s", SfxDocument::GetUsage(SfxDocument::kPolygonTrail));
    std::fprintf(stderr, "A game finds a particle system as Resources/Particles/NAME.par, a trail as Resources/Trails/NAME.tra.\n");
    std::fprintf(stderr, "An argument @file reads further options from the file, one per line; '#' starts a comment.\n");
    return kExitUsage;
}
}

int main(int argc, char** argv)
{
    if (argc < 2 || (std::strcmp(argv[1], "particles") != 0 && std::strcmp(argv[1], "trail") != 0))
        return Usage();
    SfxDocument document(std::strcmp(argv[1], "particles") == 0 ? SfxDocument::kParticleSystem : SfxDocument::kPolygonTrail);
    return ToolArguments::WriteOneFile(
        argc - 1, argv + 1, "qelsfx", Usage, [&document](const std::string& option, const std::string& value) { return document.Apply(option, value); },
        [&document](const char* path) { return document.Save(path); });
}
