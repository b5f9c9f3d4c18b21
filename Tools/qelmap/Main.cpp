// qelmap: writes texture clips (".txc"), cube textures (".tcm") and render maps (".rmp") from
// command-line options or files of them.

#include "Tools/Common/ToolArguments.h"
#include "Tools/Maps/MapDocument.h"

#include <cstdio>
#include <cstring>
#include <iterator>

namespace
{
using Quorin::Tools::MapDocument;
using Quorin::Tools::ToolArguments;

// The status for wrong usage, shared by the general help and the help of a single kind.
constexpr int kExitUsage = 2;

// Ties the word given as the first argument to the document kind it creates and to its help text.
struct NamedKind
{
    const char* pName;
    MapDocument::Kind eKind;
    const char* pUsage;
};
// The position of an entry is also the template argument of UsageOf and Write, so a new kind needs
// its writer at the same position in kWriters.
constexpr NamedKind kKinds[] = {
    {"clip", MapDocument::kTextureClip,
     "usage: qelmap clip <file.txc> --frame NAME [--frame NAME]... [--duration SECONDS] [@file]...\n"
     "         a flip-book of the textures named, in order, one pass over them every SECONDS (above 0,\n"
     "         default 1; once); at least one frame; a game finds it as Resources/TextureClips/NAME.txc\n"},
    {"cube", MapDocument::kTextureCube,
     "usage: qelmap cube <file.tcm>\n"
     "         a cube texture (the engine keeps the resource, and no faces), found as Resources/TextureCubes/NAME.tcm\n"},
    {"render", MapDocument::kRenderMap,
     "usage: qelmap render <file.rmp> [--size WxH] [@file]...\n"
     "         a render map a camera draws into (camera.setRenderMap) and materials show, drawn at most\n"
     "         W by H (each a power of two from 1 to 16384, which is what the engine draws; default 256x256),\n"
     "         found as Resources/RenderMaps/NAME.rmp\n"}};
constexpr const char* kOptionFiles = "An argument @file reads further options from the file, an option and its value a line; '#' starts a comment.\n";

// Reached when the first argument is absent or names no kind, so it lists every kind and then the
// shared note on option files once.
int Usage()
{
    for (const NamedKind& kind : kKinds)
        std::fputs(kind.pUsage, stderr);
    std::fputs(kOptionFiles, stderr);
    return kExitUsage;
}

// The usage of one kind, which a refusal of its options prints.
template <size_t Kind>
int UsageOf()
{
    // The callback takes no arguments, so the kind has to come in as a template argument.
    std::fputs(kKinds[Kind].pUsage, stderr);
    std::fputs(kOptionFiles, stderr);
    return kExitUsage;
}

template <size_t Kind>
int Write(int argc, char** argv)
{
    MapDocument document(kKinds[Kind].eKind);
    // Skipping one argument puts the kind's word where the program name is expected: in "clip
    // a.txc --frame x" the file moves from argv[2] to index 1, where the other tools have it.
    return ToolArguments::WriteOneFile(
        argc - 1, argv + 1, "qelmap", &UsageOf<Kind>, [&document](const std::string& option, const std::string& value) { return document.Apply(option, value); },
        [&document](const char* path) { return document.Save(path); });
}
}

int main(int argc, char** argv)
{
    constexpr int (*kWriters[])(int, char**) = {&Write<0>, &Write<1>, &Write<2>};
    // Compares only the lengths; the order of the two arrays has to be kept by hand.
    static_assert(std::size(kWriters) == std::size(kKinds));
    // The argc test comes first because argv[1] is a null pointer when no argument is given, and
    // strcmp must not read it.
    for (size_t i = 0; i < std::size(kKinds); ++i)
        if (argc >= 2 && std::strcmp(argv[1], kKinds[i].pName) == 0)
            return kWriters[i](argc, argv);
    return Usage();
}
