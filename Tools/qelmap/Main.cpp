// qelmap: writes texture clips (".txc"), cube textures (".tcm") and render maps (".rmp") from
// command-line options or files of them.

#include "Tools/Common/ToolArguments.h"
#include "Tools/Maps/MapDocument.h"

#include <cstdio>
#include <cstring>

namespace
{
using Quorin::Tools::MapDocument;
using Quorin::Tools::ToolArguments;

constexpr int kExitUsage = 2;

int Usage()
{
    std::fprintf(stderr, "usage: qelmap clip <file.txc> [--frame NAME]... [--duration SECONDS] [@file]...\n"
                         "         a flip-book of the textures named, in order, one pass over them every SECONDS (default 1)\n"
                         "       qelmap cube <file.tcm>\n"
                         "         a cube texture (the engine keeps the resource, and no faces)\n"
                         "       qelmap render <file.rmp> [--size WxH] [@file]...\n"
                         "         a render map a camera draws into (camera.setRenderMap) and materials show, drawn at most\n"
                         "         W by H (default 256x256; each side taken down to a power of two)\n"
                         "An argument @file reads further options from the file, one per line; '#' starts a comment.\n");
    return kExitUsage;
}

struct NamedKind
{
    const char* pName;
    MapDocument::Kind eKind;
};
constexpr NamedKind kKinds[] = {{"clip", MapDocument::kTextureClip}, {"cube", MapDocument::kTextureCube}, {"render", MapDocument::kRenderMap}};
}

int main(int argc, char** argv)
{
    for (const NamedKind& kind : kKinds)
        if (argc >= 2 && std::strcmp(argv[1], kind.pName) == 0)
        {
            MapDocument document(kind.eKind);
            return ToolArguments::WriteOneFile(
                argc - 1, argv + 1, "qelmap", Usage, [&document](const std::string& option, const std::string& value) { return document.Apply(option, value); },
                [&document](const char* path) { return document.Save(path); });
        }
    return Usage();
}
